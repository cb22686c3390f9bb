#include "apphome.h"

#include "commsettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

bool isWritableDir(const QString &dir)
{
    const QFileInfo info(dir);
    return info.isDir() && info.isWritable();
}

QString chooseAppHome(const HomeCandidates &candidates, const std::function<bool(const QString &)> &writable)
{
    if (!candidates.environment.isEmpty())
        return candidates.environment;
    if (QFileInfo::exists(commSettingsPath(candidates.programDir)) || writable(candidates.programDir))
        return candidates.programDir;
    return candidates.userDir;
}

QString appHomeDir()
{
    return chooseAppHome({qEnvironmentVariable("KT_SENSOR_TOOL_HOME"), QCoreApplication::applicationDirPath(),
                          QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)});
}
