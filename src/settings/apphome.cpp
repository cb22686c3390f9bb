#include "apphome.h"

#include <QCoreApplication>

QString appHomeDir()
{
    const QString home = qEnvironmentVariable("KT_SENSOR_TOOL_HOME");
    return home.isEmpty() ? QCoreApplication::applicationDirPath() : home;
}
