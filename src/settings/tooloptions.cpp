/*
 * Loads and stores the tool's options in an INI file. Reading starts from the defaults in
 * ToolOptions and replaces a field only when its key holds a usable value; writing sets the same
 * keys and reports whether the file took them. Both directions bound the timeout.
 */
#include "tooloptions.h"

#include <QDir>
#include <QSettings>

namespace {

const QString TimeoutKey = QStringLiteral("options/answerTimeoutMs");
const QString RemoveEchoKey = QStringLiteral("options/removeEcho");
const QString AutoReconnectKey = QStringLiteral("options/autoReconnect");

// QSettings reads "true", "1" and the like as booleans; anything else keeps the default.
bool readBool(const QSettings &ini, const QString &key, bool fallback)
{
    // Case and outer blanks do not matter, so " TRUE " reads as true; a missing key gives an empty
    // text and ends at fallback.
    const QString text = ini.value(key).toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

} // namespace

int ToolOptions::clampedTimeout(int ms)
{
    return qBound(MinimumAnswerTimeoutMs, ms, MaximumAnswerTimeoutMs);
}

QString toolOptionsPath(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral("kt-sensor-tool.ini"));
}

ToolOptions readToolOptions(const QString &dir)
{
    const QSettings ini(toolOptionsPath(dir), QSettings::IniFormat);
    ToolOptions options;
    bool isNumber = false;
    // Bounded as 64 bits before the cast to int, which could cut a large number: 3000000000
    // becomes 10000, and 5 becomes 20.
    const qlonglong timeout = ini.value(TimeoutKey).toLongLong(&isNumber);
    if (isNumber)
        options.answerTimeoutMs = int(qBound(qlonglong(ToolOptions::MinimumAnswerTimeoutMs), timeout,
                                             qlonglong(ToolOptions::MaximumAnswerTimeoutMs)));
    options.removeEcho = readBool(ini, RemoveEchoKey, options.removeEcho);
    options.autoReconnect = readBool(ini, AutoReconnectKey, options.autoReconnect);
    return options;
}

bool writeToolOptions(const QString &dir, const ToolOptions &options)
{
    QSettings ini(toolOptionsPath(dir), QSettings::IniFormat);
    ini.setValue(TimeoutKey, ToolOptions::clampedTimeout(options.answerTimeoutMs));
    ini.setValue(RemoveEchoKey, options.removeEcho);
    ini.setValue(AutoReconnectKey, options.autoReconnect);
    // Writes now instead of when ini is destroyed, so that status() below can tell of a failed
    // write.
    ini.sync();
    return ini.status() == QSettings::NoError;
}
