// What the system says about a serial device and the user who wants it: the device's node, owner
// and modes, the user's groups, which processes hold it, its stable names, the USB driver's latency
// timer and the line settings the driver took. Plain values, so that the reasoning over them
// (adapterjudge.h) can be tried over any combination; the reads are Linux's.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace adaptercheck {

struct DeviceFacts
{
    QString path;   // as given: a by-id name, a ttyUSBn, a link in ports/
    QString device; // where the links end; empty when nothing is there
    bool exists = false;
    bool characterDevice = false;
    unsigned mode = 0; // the permission bits
    unsigned uid = 0;
    unsigned gid = 0;
    QString ownerName;
    QString groupName;
};

struct UserFacts
{
    unsigned uid = 0;
    QString name;
    QList<unsigned> processGroups;  // what this session runs with: the effective and supplementary groups
    QList<unsigned> databaseGroups; // what the group database lists now, joined since login included
};

struct Holder
{
    qint64 pid = 0;
    QString command;
    bool ownsPair = false;    // holds the master of this pseudo-terminal: the other end, not a rival
    bool thisProcess = false; // this program itself (the window with its port open)
};

struct Holders
{
    QList<Holder> holders;
    bool sawEveryProcess = true; // false when some processes' descriptors could not be read
};

// The line settings a port holds, as tcgetattr reports them.
struct Framing
{
    int inputBaud = 0;
    int outputBaud = 0;
    int dataBits = 8;
    char parity = 'N'; // N, E or O
    int stopBits = 1;
    bool hardwareFlow = false;
    bool softwareFlow = false;
};

DeviceFacts readDeviceFacts(const QString &path);
UserFacts readUserFacts();
Holders readHolders(const QString &device);
// The driver's latency_timer in milliseconds; nothing where sysfs has none (a pseudo-terminal, a
// built-in port, a driver without one).
std::optional<int> latencyTimer(const QString &device);
QString latencyTimerPath(const QString &device);
std::optional<Framing> readFraming(int fd);

} // namespace adaptercheck
