// The language the window speaks: Chinese, the language the program is written in and the
// default, or English through the translation built into the program. The choice is kept in
// kt-sensor-tool.ini in the program's home under the key "language".
#pragma once

#include <QString>
#include <optional>

enum class Language { Chinese, English };

// The value kept in the options file, and back; an unknown value is no choice.
QString languageCode(Language language);
std::optional<Language> languageFromCode(const QString &code);

// Installs the translation for the language (Chinese needs none of the program's own) and Qt's
// translations for it (English needs none), and so sends every widget a LanguageChange event.
// False when the program's translation cannot be loaded; Chinese is then in force.
bool applyLanguage(Language language);
Language currentLanguage();

// The language kept in the home's options file, Chinese when none is.
Language savedLanguage(const QString &homeDir);
// Writes the language's key alone; the file's other keys and groups stay as they are.
bool saveLanguage(const QString &homeDir, Language language);
QString optionsFilePath(const QString &homeDir);
