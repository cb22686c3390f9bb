#include "language.h"

#include "tooloptions.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTranslator>

namespace {

constexpr char LanguageKey[] = "language";

struct LanguageEntry
{
    Language language;
    const char *code;
    const char *translation; // in the program's resources; none for the source language
};

constexpr LanguageEntry Languages[] = {
    {Language::Chinese, "zh_CN", nullptr},
    {Language::English, "en", ":/i18n/kt-sensor-tool_en.qm"},
};

const LanguageEntry &entryOf(Language language)
{
    for (const LanguageEntry &entry : Languages)
        if (entry.language == language)
            return entry;
    Q_UNREACHABLE();
}

QTranslator *&installed()
{
    static QTranslator *translator = nullptr;
    return translator;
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
    QTranslator *&translator = installed();
    // Removing the translator sends the LanguageChange that brings the Chinese sources back.
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    inForce() = Language::Chinese;
    const char *file = entryOf(language).translation;
    if (!file)
        return true;
    auto *loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QString::fromLatin1(file))) {
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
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
