// What every measurement of the bench shares: the figures the sensor is started with, output,
// the simulator's log, small statistics, and starting and reading the window-side driver process.
#pragma once

#include "procstats.h"

#include <QCommandLineOption>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace benchrun {

// The registers the sensor is started with and what the window must show for them.
inline const QString MoistureRegister = QStringLiteral("0=2345");
inline const QString TemperatureRegister = QStringLiteral("1=2600");
inline const QString ExpectedBoxes = QStringLiteral("23.45,26.00");
// Read 2 holding registers from 0 at address 1: every poller's poll must be this.
inline const QString PollRequest = QStringLiteral("01 03 00 00 00 02 C4 0B");

// Progress on stderr, the report on stdout.
void progress(const QString &line);
void out(const QString &line = QString());

// The simulator's stdout, which goes to a file so that nothing in the measured processes has to
// read it: the answers it sent with their drain times, and which requests it received.
class SimLog
{
public:
    explicit SimLog(QString path) : m_file(std::move(path)) {}

    void refresh()
    {
        if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
            return;
        m_rest += m_file.readAll();
        qsizetype start = 0;
        for (qsizetype newline; (newline = m_rest.indexOf('\n', start)) >= 0; start = newline + 1)
            take(m_rest.mid(start, newline - start));
        m_rest.remove(0, start);
    }

    bool ready() const { return m_ready; }
    qint64 answers() const { return qint64(m_txNs.size()); }
    const std::vector<qint64> &answerTimes() const { return m_txNs; }
    // Requests seen since the last clear, with how often each came.
    const QMap<QString, qint64> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    bool waitForAnswers(qint64 count, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            refresh();
            if (answers() >= count)
                return true;
            if (clock.elapsed() > timeoutMs)
                return false;
            QThread::msleep(5);
        }
    }

private:
    void take(const QByteArray &line)
    {
        if (line.startsWith("ready ")) {
            m_ready = true;
        } else if (line.startsWith("rx ")) {
            ++m_requests[QString::fromLatin1(line.mid(3))];
        } else if (line.startsWith("tx ")) {
            const qsizetype at = line.lastIndexOf(" @");
            m_txNs.push_back(at > 0 ? line.mid(at + 2).toLongLong() : 0);
        }
    }

    QFile m_file;
    QByteArray m_rest;
    bool m_ready = false;
    std::vector<qint64> m_txNs;
    QMap<QString, qint64> m_requests;
};

// An option of the bench's commands that takes a value, with what stands when it is not given.
QCommandLineOption valueOption(const char *name, const char *help, const char *value,
                               const char *byDefault = "");

// key=value words of one driver line; a value may be quoted.
QHash<QString, QString> words(const QString &line);
double median(std::vector<double> values);
// Nearest-rank percentile.
double percentile(std::vector<double> values, double p);
QString ms(double value);
// KiB as /proc gives it: growth of a few pages would vanish in MiB with one decimal.
QString kib(const QString &value);
QString packageVersion(const QString &package);

struct Settings
{
    QString self;
    QString simulator;
    QString home;
    QString runtimeDir;
    QString command;
    QString loadBefore;
    procstats::MachineCpu cpuBefore;
    qint64 soakPolls = 30000;
    int loopSeconds = 90;
    int loopMs = 50;
    int launches = 10;
    qint64 latencyPolls = 600;
    int latencyMs = 50;
};

QProcessEnvironment driverEnvironment(const Settings &settings);
// Starts this program's window side; its stderr (progress, Qt's own warnings) goes straight out.
void startDriver(QProcess &process, const Settings &settings, const QStringList &args);
// Reads the driver's lines as they come, handing each to onLine, until it ends or the time is up.
QStringList finishDriver(QProcess &process, int timeoutMs, QString *problem,
                         const std::function<void(const QString &)> &onLine = {});
QHash<QString, QString> phaseLine(const QStringList &lines, const QString &phase);
// Signals a measured process and waits for it, killing it if it will not go.
void stop(QProcess &process, int signalNumber);

} // namespace benchrun
