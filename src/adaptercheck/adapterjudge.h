// The adapter check's reasoning: each check's verdict, what it found and the fix, from the facts
// (adapterfacts.h) alone, so that every case can be tried without the device that shows it. Texts
// are written in Chinese and come out in the language in force (kt-sensor installs the English).
#pragma once

#include "adapterfacts.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace adaptercheck {

enum class Result {
    Pass,
    Fail,
    Info, // nothing to judge here (a pseudo-terminal has no latency timer), or a note: counts as a pass
};

struct Check
{
    QString id; // stable, for scripts: device, stable-name, permission, holders, latency, echo, framing
    QString title;
    Result result = Result::Info;
    QString detail;
    QString fix; // what to type or do; for a note, the advice
};

// true when no check failed.
bool allPassed(const QList<Check> &checks);
QString resultWord(Result result); // pass, fail, info: for JSON and scripts

// The echo check's request: a read of register 0 addressed to 248. Modbus keeps 248 to 255 for
// itself, so no sensor has 248 as its own address, nor any device a site configures; 250 is the
// address these sensors answer whatever theirs is, and some field devices answer 254 or 255 as a
// catch-all, so those are out. Whatever comes back can only be the adapter's own echo (or noise).
constexpr quint8 EchoProbeAddress = 248;
QByteArray echoProbe();

// Up to this latency timer answers are handed on soon enough: at 9600 baud the 3.5 character times
// of silence that end a frame last 4 ms.
constexpr int GoodLatencyMs = 2;

// The package's udev rules, shipped with every line commented out: the latency timer of FTDI
// adapters at 1 ms and a /dev/kt-sensor-SERIAL name for each adapter.
constexpr char UdevRuleFile[] = "/usr/share/doc/kt-sensor-tool/examples/61-kt-sensor.rules";

Check deviceCheck(const DeviceFacts &device);
// The same check for every check that cannot run after an earlier one failed or was not run.
Check notRun(const QString &id, const QString &reason);
QString checkTitle(const QString &id);

Check stableNameCheck(const DeviceFacts &device, const QStringList &byId);

// How the modes let the user at the device, or why they do not.
enum class Access {
    Root,             // never refused
    Owner,            // the owner's bits allow reading and writing
    Group,            // the group's bits do, and this session is in the group
    Others,           // everybody's bits do
    OwnerLacks,       // the user owns it, but the owner's bits do not allow both
    GroupLacks,       // in the group, but the group's bits do not allow both
    NotLoggedInAgain, // the user joined the group after this session began
    NotInGroup,       // not in the group at all
    NoGroupAccess,    // not in the group, and joining it would not help: the group's bits do not allow both
};
Access accessOf(const DeviceFacts &device, const UserFacts &user);
bool allowed(Access access);
// openError: 0 after an open for reading and writing succeeded, the errno of one that failed, or
// nothing when the port was not opened (the window has it open itself).
Check permissionCheck(const DeviceFacts &device, const UserFacts &user, std::optional<int> openError);

Check holderCheck(const DeviceFacts &device, const Holders &holders);
// Holders that compete for the port: not this program, not the other end of a pseudo-terminal.
QList<Holder> rivals(const Holders &holders);

enum class LowLatency { NotAsked, Refused, Granted };
// before: the timer when the port was opened; after: once low latency was asked for.
Check latencyCheck(const DeviceFacts &device, std::optional<int> before, LowLatency asked,
                   std::optional<int> after);

// back: what arrived after echoProbe() was written. removeEcho: the window's 去除回显 is on.
Check echoCheck(const QByteArray &back, bool removeEcho);
// What came back is a copy of the request, in full or its beginning.
bool isEcho(const QByteArray &request, const QByteArray &back);

Check framingCheck(int askedBaud, const std::optional<Framing> &framing);

} // namespace adaptercheck
