// A bus of simulated sensors as the field figures need it: a socat pair with the simulator paced
// like the wire at 9600 baud, the field logger and mbpoll started on it, and the logger's CSV rows
// read back. Shared by "kt-bench field" and "kt-bench field-soak".
#pragma once

#include "simbench.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace fieldline {

constexpr int Baud = 9600;

// Thrown when a figure cannot be taken: unwinding stops the broker, socat and the simulators that
// the lines and processes on the way hold, where exiting at once would leave them running.
struct Failure
{
    QString problem;
};
[[noreturn]] void fail(const QString &problem);
// Runs one of the field commands; a Failure is told on stderr after the command's name, status 1.
int runCommand(const char *command, int (*measure)(int, char *[]), int argc, char *argv[]);

// What a process left in a file (its messages), trimmed; empty when the file cannot be read.
QString fileText(const QString &path);

// One character of 11 bits, as the Modbus RTU rule counts it (the simulator paces by the same).
double characterMs(int baud = Baud);
// The least one poll can take on the wire: request (8 characters) and answer (9), each followed by
// 3.5 characters of silence.
double pollLimitMs(int baud = Baud);

// socat and the simulator with a sensor at each address given (registers 0=2345, 1=2600), paced.
bool startLine(SimBench &line, const QList<int> &sensors, const QString &simulator, QString *error);
// The tool's end of the line as a real path: mbpoll and the logger's file want one.
QString clientPort(SimBench &line);

// kt-sensor log polling addresses back to back, its rows as CSV into csvPath, its messages into
// errPath.
void startLogger(QProcess &process, const QString &ktSensor, const QString &port, const QString &addresses,
                 const QString &csvPath, const QString &errPath);
// mbpoll as fast as it goes over addresses 1 to 10: -l 10 is the shortest pause it takes between
// two polls.
QStringList mbpollArguments(const QString &port);
void startMbpoll(QProcess &process, const QString &mbpoll, const QString &port);

// Whether a process still runs. QProcess learns that a child ended only from its event loop or a
// wait, and the bench runs neither while it measures.
bool stillRunning(QProcess &process);

// Reads the simulators' logs while waiting, so that none blocks on a full pipe.
void waitReading(const QList<SimBench *> &lines, int ms);

// One row of the logger's CSV output.
struct Row
{
    qint64 unixMs = 0;
    int address = 0;
    QString outcome;
};
QList<Row> readRows(const QString &csvPath);

// The ok rows among them, and the other outcomes by name ("no_answer 3, bad_crc 1"), empty if none.
int okRows(const QList<Row> &rows);
QString otherOutcomes(const QList<Row> &rows);

} // namespace fieldline
