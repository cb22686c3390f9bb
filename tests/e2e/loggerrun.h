// kt-sensor log run as a site runs it, for the tests that drive the whole field logger: a private
// home folder, simulated sensors on one socat pty line, and the logger as a process of its own with
// its messages collected as they come. The tests see what a site sees: files, messages, statuses.
#pragma once

#include "simbench.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

// One row of the logger's CSV output, its cells as written (an empty value: the poll brought none).
struct LoggedRow
{
    qint64 timeMs = 0;
    QString bus;
    int address = 0;
    QString name;
    QString moisture;
    QString temperature;
    QString outcome;
};

class LoggerRun
{
public:
    static constexpr int WaitMs = 30000;
    // The field of ten that tenSensors() starts: one address that never answers, one whose answers
    // carry a wrong CRC.
    static constexpr int SilentAddress = 5;
    static constexpr int BadCrcAddress = 7;

    LoggerRun();
    ~LoggerRun();

    LoggerRun(const LoggerRun &) = delete;
    LoggerRun &operator=(const LoggerRun &) = delete;

    // Simulator options for addresses 1 to 10 but the silent one. Sensor a holds moisture a.00 % and
    // temperature 20.0a degrees, so a row shows whose answer it is.
    static QStringList tenSensors();

    bool isValid() const { return m_dir.isValid(); }
    // The logger's home (KT_SENSOR_TOOL_HOME), where the tests keep their files too.
    QString home() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    bool writeFile(const QString &name, const QByteArray &text) const;

    // The socat line and kt-sensor-sim with these options on its far end.
    bool startSensors(const QStringList &options, QString *error);
    SimBench &bench() { return *m_bench; }
    // Requests that reached the line so far, and waiting until there are this many.
    int requests();
    bool waitForRequests(int count);

    // kt-sensor with these arguments, in the private home; false if it did not start.
    bool start(const QStringList &args);
    QProcess &logger() { return *m_logger; }
    // Everything the logger has written to stderr so far.
    QString messages();
    bool waitForMessage(const QString &text);
    // Sends the signal by the logger's process id, as a service manager or a shell does.
    void signal(int signalNumber);
    // Sends it to the logger's process group, as timeout(1) does after signalling the logger itself.
    void signalGroup(int signalNumber);
    // Signals the logger and waits for it: its exit status, or -1 if it did not end by itself.
    int stop(int signalNumber = SIGTERM);

    // The rows of a CSV output in the home; none if the file is missing, cut short or malformed.
    QList<LoggedRow> rows(const QString &name);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SimBench> m_bench;
    std::unique_ptr<QProcess> m_logger;
    QByteArray m_stderr;
};
