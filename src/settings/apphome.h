// The directory that holds comm.set and the ports/ map: the program's own directory, or the one
// named by KT_SENSOR_TOOL_HOME (tests and the demo keep their own there).
#pragma once

#include <QString>

QString appHomeDir();
