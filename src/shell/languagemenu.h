// 帮助 → 语言 / Language: the window's language, switched at once and remembered in the options file.
#pragma once

#include <QString>

class QMenu;

// Puts the submenu at the top of the help menu; homeDir is where the choice is kept.
void addLanguageMenu(QMenu *helpMenu, const QString &homeDir);
