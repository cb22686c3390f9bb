// The simulator as a child process whose standard input and process id the test
// keeps, for what needs them (releasing held answers by a "release" line or by
// SIGUSR1); the line itself still comes from SimBench.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

class SimProcess
{
public:
    SimProcess() = default;
    ~SimProcess();

    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Starts it and waits for its ready line.
    bool start(const QString &program, const QStringList &arguments, QString *error);

    bool writeLine(const QByteArray &line);
    bool sendSignal(int signalNumber);

    // Whole log lines whose tag is one of `tags`, in order; every line when `tags` is empty.
    QStringList log(const QStringList &tags = {});
    bool waitForLog(const QString &tag, int count, int timeoutMs);
    bool waitForStderr(const QString &text, int timeoutMs);

private:
    void drain();

    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
    QString m_stderr;
};
