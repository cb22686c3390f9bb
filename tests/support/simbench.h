// Test bench for kt-sensor-sim: a socat pty pair in a private temporary folder
// and the simulator listening on one end, started and stopped by process id,
// with the simulator's stdout log collected line by line.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class SimBench
{
public:
    SimBench();
    ~SimBench();

    SimBench(const SimBench &) = delete;
    SimBench &operator=(const SimBench &) = delete;

    static QString socatPath();

    // socat with links "<tmp>/sim" and "<tmp>/client"; waits for socat to report
    // that both ptys exist and it is relaying. After stopLine() it makes a new pair
    // at the same links, as a USB adapter that comes back at the same place.
    bool startLine(QString *error);

    // The simulator on the "sim" end; waits for its ready line. After the simulator
    // has ended it starts a new one, whose log follows the old one's.
    bool startSimulator(const QString &program, const QStringList &options, QString *error);

    // Lets the oldest answer a simulator started with --hold is holding go (a "release"
    // line on its standard input); its "release" and "tx" log lines follow.
    bool releaseHeldAnswer();

    QString simulatorDevice() const;
    QString clientDevice() const;

    // Simulator log lines seen so far (reads whatever is pending first).
    QStringList simulatorLog();
    // Log lines starting with "<tag> ", tag removed.
    QStringList simulatorLog(const QString &tag);
    // Waits until at least `count` lines start with one of the tags.
    bool waitForLogLines(const QStringList &tags, int count, int timeoutMs);

    // Sends the signal to the simulator by its process id, then waits for it to end.
    bool stopSimulator(int signalNumber, int *exitCode, QProcess::ExitStatus *status);
    bool waitForSimulatorExit(int timeoutMs, int *exitCode);
    void stopLine();

    QString simulatorStderr();

    // Ends a process the test started: SIGTERM to it alone, then SIGKILL if it has not ended
    // within 5 s.
    static void stop(QProcess &process);

private:
    void drainSimulatorOutput();

    QTemporaryDir m_dir;
    QProcess m_socat;
    QProcess m_sim;
    QByteArray m_simBuffer;
    QStringList m_simLines;
    QByteArray m_simStderr;
};
