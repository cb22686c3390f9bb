#include "language.h"

#include "tooloptions.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

namespace {

constexpr char LanguageKey[] = "language";

struct LanguageEntry
{
    Language language;
    const char *code;
    const char *translation; // in the program's resources; none for the source language
    const char *qtLocale;    // of Qt's own translations; none for English, which Qt is written in
};

constexpr LanguageEntry Languages[] = {
    {Language::Chinese, "zh_CN", nullptr, "zh_CN"},
    {Language::English, "en", ":/i18n/kt-sensor-tool_en.qm", nullptr},
};

// Qt's catalogues whose texts the operator meets: standard buttons and file dialogs (qtbase), and
// the serial port's error strings.
constexpr const char *QtCatalogues[] = {"qtbase", "qtserialport"};

const LanguageEntry &entryOf(Language language)
{
    for (const LanguageEntry &entry : Languages)
        if (entry.language == language)
            return entry;
    Q_UNREACHABLE();
}

QList<QTranslator *> &installed()
{
    static QList<QTranslator *> translators;
    return translators;
}

void removeTranslators()
{
    for (QTranslator *translator : std::as_const(installed())) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    installed().clear();
}

bool installTranslation(const QString &file, const QString &directory = QString())
{
    auto *loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(file, directory)) {
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    installed() << loaded;
    return true;
}

// Qt's own texts in the language, where the system holds them (Debian: qt6-translations-l10n);
// without them Qt's buttons and dialogs stay in English, and the program's texts are still right.
void installQtTranslations(const LanguageEntry &entry)
{
    if (!entry.qtLocale)
        return;
    const QString directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *catalogue : QtCatalogues)
        installTranslation(
            QStringLiteral("%1_%2").arg(QLatin1String(catalogue), QLatin1String(entry.qtLocale)), directory);
}

Language &inForce()
{
    static Language language = Language::Chinese;
    return language;
}

} // namespace

QString languageCode(Language language)
{
    return QString::fromLatin1(entryOf(language).code);
}

std::optional<Language> languageFromCode(const QString &code)
{
    for (const LanguageEntry &entry : Languages)
        if (code == QLatin1String(entry.code))
            return entry.language;
    return std::nullopt;
}

bool applyLanguage(Language language)
{
    // Removing a translator sends the LanguageChange that brings the Chinese sources back.
    removeTranslators();
    const LanguageEntry &entry = entryOf(language);
    if (entry.translation && !installTranslation(QString::fromLatin1(entry.translation))) {
        installQtTranslations(entryOf(Language::Chinese));
        inForce() = Language::Chinese;
        return false;
    }
    installQtTranslations(entry);
    inForce() = language;
    return true;
}

Language currentLanguage()
{
    return inForce();
}

QString optionsFilePath(const QString &homeDir)
{
    return toolOptionsPath(homeDir);
}

Language savedLanguage(const QString &homeDir)
{
    const QSettings options(optionsFilePath(homeDir), QSettings::IniFormat);
    return languageFromCode(options.value(QLatin1String(LanguageKey)).toString()).value_or(Language::Chinese);
}

bool saveLanguage(const QString &homeDir, Language language)
{
    QSettings options(optionsFilePath(homeDir), QSettings::IniFormat);
    // Like comm.set: written in place where the directory takes no temporary file.
    options.setAtomicSyncRequired(false);
    options.setValue(QLatin1String(LanguageKey), languageCode(language));
    options.sync();
    return options.status() == QSettings::NoError;
}
