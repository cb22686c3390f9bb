// The two languages as test rows, and a switch between them that has every window's
// LanguageChange handled before it returns.
#pragma once

#include "language.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

struct LanguageRow
{
    Language language;
    const char *name;
};
inline constexpr LanguageRow Languages[] = {{Language::Chinese, "中文"}, {Language::English, "English"}};

inline void switchTo(Language language)
{
    QVERIFY(applyLanguage(language));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCoreApplication::processEvents();
}
