// The directory that holds comm.set, kt-sensor-tool.ini and the ports/ map, shared by the window and
// kt-sensor. A portable copy keeps them beside the program; an installed one keeps them in the user's
// configuration directory, for root too (whose writes would otherwise land in the system's program
// directory for every user to read). KT_SENSOR_TOOL_HOME overrides both (tests, the demo).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The places the home may be, in the order they are considered.
struct HomeCandidates
{
    QString environment; // KT_SENSOR_TOOL_HOME, empty when unset
    QString programDir;
    QString userDir;        // the user's configuration directory for this program
    QStringList systemDirs; // a program under one of these is installed, never portable
};

// Whether a directory can take new files.
bool isWritableDir(const QString &dir);

// Whether dir is one of roots or lies beneath one.
bool isUnderAny(const QString &dir, const QStringList &roots);

// The environment's directory when set; else the program's directory when it is no system
// directory and already holds comm.set or can take files; else the user's directory (which need
// not exist yet: saving makes it).
QString chooseAppHome(const HomeCandidates &candidates,
                      const std::function<bool(const QString &)> &writable = isWritableDir);

// Where an installed program lives: /usr and /opt, and the directory this build installs its
// programs into.
QStringList systemProgramDirs();

// $XDG_CONFIG_HOME/kt-sensor-tool (~/.config/kt-sensor-tool): the same for both programs,
// whatever the application's name.
QString userHomeDir();

// chooseAppHome over this process's environment, program directory and the user's directory.
QString appHomeDir();
