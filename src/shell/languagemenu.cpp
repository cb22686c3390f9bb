#include "languagemenu.h"

#include "language.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

// Each language is offered in its own words, and the submenu in both, so that an operator who
// reads only one of them finds the way back whichever is in force.
struct Choice
{
    Language language;
    const char *name;
    const char *objectName;
};

constexpr Choice Choices[] = {
    {Language::Chinese, "中文", "chineseAction"},
    {Language::English, "English", "englishAction"},
};

} // namespace

void addLanguageMenu(QMenu *helpMenu, const QString &homeDir)
{
    auto *menu = new QMenu(QStringLiteral("语言 / Language"), helpMenu);
    menu->setObjectName(QStringLiteral("languageMenu"));
    auto *group = new QActionGroup(menu);
    for (const Choice &choice : Choices) {
        QAction *action = menu->addAction(QString::fromUtf8(choice.name));
        action->setObjectName(QString::fromLatin1(choice.objectName));
        action->setCheckable(true);
        action->setChecked(currentLanguage() == choice.language);
        group->addAction(action);
        const Language language = choice.language;
        QObject::connect(action, &QAction::triggered, menu, [language, homeDir] {
            if (currentLanguage() == language)
                return;
            applyLanguage(language);
            saveLanguage(homeDir, language);
        });
    }
    const QList<QAction *> items = helpMenu->actions();
    helpMenu->insertMenu(items.isEmpty() ? nullptr : items.first(), menu);
}
