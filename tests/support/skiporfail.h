// Tests that need something of the machine (socat, a locale with a decimal comma) skip where it is
// missing, but not under CI=true: the scripts install all of it there, and a skip that ctest counts
// as passed would hide a suite that never ran.
#pragma once

#include <QTest>

namespace testenv {

inline bool underCi()
{
    const QString ci = qEnvironmentVariable("CI").toLower();
    return ci == QLatin1String("true") || ci == QLatin1String("1");
}

} // namespace testenv

// QSKIP on a developer's machine, QFAIL under CI=true; either way the test function returns.
#define SKIP_OR_FAIL_UNDER_CI(message)                                                                       \
    do {                                                                                                     \
        if (testenv::underCi())                                                                              \
            QFAIL(message " (CI=true: the scripts install it)");                                             \
        QSKIP(message);                                                                                      \
    } while (false)
