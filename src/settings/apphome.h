// The directory that holds comm.set, kt-sensor-tool.ini and the ports/ map. A portable copy keeps
// them beside the program; an installed one, whose directory its users cannot write, keeps them in
// the user's configuration directory. KT_SENSOR_TOOL_HOME overrides both (tests, the demo).
#pragma once

#include <QString>
#include <functional>

// The places the home may be, in the order they are considered.
struct HomeCandidates
{
    QString environment; // KT_SENSOR_TOOL_HOME, empty when unset
    QString programDir;
    QString userDir; // the user's configuration directory for this program
};

// Whether a directory can take new files.
bool isWritableDir(const QString &dir);

// The environment's directory when set; else the program's directory when it already holds
// comm.set or can take files; else the user's directory (which need not exist yet: saving makes it).
QString chooseAppHome(const HomeCandidates &candidates,
                      const std::function<bool(const QString &)> &writable = isWritableDir);

// chooseAppHome over this process's environment, program directory and configuration location.
// Needs the application's name set.
QString appHomeDir();
