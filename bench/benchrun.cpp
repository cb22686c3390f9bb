// The bench run: the socat pair and the simulated sensor, each measurement in a fresh process, and
// the markdown report. Everything it measures lives in other processes, so its own work stays out.
#include "benchrun.h"

#include "clipoller.h"
#include "procstats.h"
#include "simbench.h"

#include <QCommandLineParser>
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

namespace {

// The registers the sensor is started with and what the window must show for them.
const QString MoistureRegister = QStringLiteral("0=2345");
const QString TemperatureRegister = QStringLiteral("1=2600");
const QString ExpectedBoxes = QStringLiteral("23.45,26.00");
// Read 2 holding registers from 0 at address 1: the window's poll and mbpoll's must both be this.
const QString PollRequest = QStringLiteral("01 03 00 00 00 02 C4 0B");

void progress(const QString &line)
{
    std::fprintf(stderr, "== %s\n", qPrintable(line));
    std::fflush(stderr);
}

void out(const QString &line = QString())
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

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

// key=value words of one driver line; a value may be quoted.
QHash<QString, QString> words(const QString &line)
{
    static const QRegularExpression word(QStringLiteral("(\\w+)=(\"[^\"]*\"|\\S*)"));
    QHash<QString, QString> result;
    for (auto it = word.globalMatch(line); it.hasNext();) {
        const auto match = it.next();
        QString value = match.captured(2);
        if (value.startsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        result.insert(match.captured(1), value);
    }
    return result;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Nearest-rank percentile.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(p / 100.0 * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

QString ms(double value)
{
    if (std::isnan(value))
        return QStringLiteral("n/a");
    if (value < 10)
        return QStringLiteral("%1 ms").arg(value, 0, 'f', 3);
    if (value < 100)
        return QStringLiteral("%1 ms").arg(value, 0, 'f', 1);
    return QStringLiteral("%1 ms").arg(value, 0, 'f', 0);
}

// KiB as /proc gives it: growth of a few pages would vanish in MiB with one decimal.
QString kib(const QString &value)
{
    return value.isEmpty() || value == QLatin1String("0") ? QStringLiteral("n/a")
                                                          : value + QStringLiteral(" KiB");
}

QString packageVersion(const QString &package)
{
    QProcess query;
    query.start(QStringLiteral("dpkg-query"),
                {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), package});
    if (!query.waitForFinished(10000) || query.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

struct Settings
{
    QString self;
    QString simulator;
    QString mbpoll;
    QString ktSensor; // empty: no kt-sensor row
    QString home;
    QString runtimeDir;
    QString command;
    QString loadBefore;
    procstats::MachineCpu cpuBefore;
    qint64 soakPolls = 100000;
    int loopSeconds = 180;
    int loopMs = 50;
    int cpuSeconds = 30;
    int cpuMs = 100;
    int cpuRounds = 3;
    int launches = 10;
    qint64 latencyPolls = 1000;
    int latencyMs = 50;
};

QProcessEnvironment driverEnvironment(const Settings &settings)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!env.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), settings.runtimeDir);
    return env;
}

// Starts this program's window side; its stderr (progress, Qt's own warnings) goes straight out.
void startDriver(QProcess &process, const Settings &settings, const QStringList &args)
{
    process.setProcessEnvironment(driverEnvironment(settings));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(settings.self, QStringList{QStringLiteral("drive")} + args +
                                     QStringList{QStringLiteral("--home"), settings.home,
                                                 QStringLiteral("--expect"), ExpectedBoxes});
}

// Reads the driver's lines as they come, handing each to onLine, until it ends or the time is up.
QStringList finishDriver(QProcess &process, int timeoutMs, QString *problem,
                         const std::function<void(const QString &)> &onLine = {})
{
    QStringList lines;
    const auto take = [&](const QByteArray &bytes) {
        const QString line = QString::fromLocal8Bit(bytes).trimmed();
        if (line.isEmpty())
            return;
        lines << line;
        if (onLine)
            onLine(line);
    };
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        while (process.canReadLine())
            take(process.readLine());
        if (process.state() == QProcess::NotRunning)
            break;
        if (clock.elapsed() > timeoutMs) {
            *problem = QStringLiteral("did not finish in %1 s").arg(timeoutMs / 1000);
            process.kill();
            process.waitForFinished(5000);
            break;
        }
        process.waitForReadyRead(200);
    }
    for (const QByteArray &rest : process.readAllStandardOutput().split('\n'))
        take(rest);
    if (problem->isEmpty() && (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0))
        *problem = QStringLiteral("exit code %1").arg(process.exitCode());
    return lines;
}

QHash<QString, QString> phaseLine(const QStringList &lines, const QString &phase)
{
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("phase=") + phase + QLatin1Char(' ')))
            return words(line);
    }
    return {};
}

// --- soak ---------------------------------------------------------------------------------

struct SoakRow
{
    QString name;
    QHash<QString, QString> figures;
    qint64 sensorAnswers = 0;
};

QList<SoakRow> soak(const Settings &settings, SimLog &log, QString *problem)
{
    progress(QStringLiteral("soak: %1 polls back to back, then the %2 ms loop for %3 s")
                 .arg(settings.soakPolls)
                 .arg(settings.loopMs)
                 .arg(settings.loopSeconds));
    log.refresh();
    const qint64 before = log.answers();
    QProcess driver;
    startDriver(driver, settings,
                {QStringLiteral("soak"), QStringLiteral("--polls"), QString::number(settings.soakPolls),
                 QStringLiteral("--period-ms"), QString::number(settings.loopMs), QStringLiteral("--seconds"),
                 QString::number(settings.loopSeconds)});
    // Generous: a poll is well under a millisecond on a pty, a second where an answer is lost.
    const int timeoutMs = int(std::min<qint64>(settings.soakPolls * 50 + settings.loopSeconds * 2000 + 120000,
                                               std::numeric_limits<int>::max()));
    // The back-to-back line comes out before the loop starts: the sensor's count at that moment
    // splits its answers between the two phases.
    qint64 atLoopStart = -1;
    const QStringList lines = finishDriver(driver, timeoutMs, problem, [&](const QString &line) {
        if (line.startsWith(QLatin1String("phase=back_to_back "))) {
            log.refresh();
            atLoopStart = log.answers();
            progress(QStringLiteral("soak: back to back done, the loop runs"));
        }
    });
    log.refresh();
    QList<SoakRow> rows;
    rows << SoakRow{QStringLiteral("back to back"), phaseLine(lines, QStringLiteral("back_to_back")), 0};
    rows << SoakRow{QStringLiteral("%1 ms loop (循环), %2")
                        .arg(settings.loopMs)
                        .arg(settings.loopSeconds % 60 == 0
                                 ? QStringLiteral("%1 min").arg(settings.loopSeconds / 60)
                                 : QStringLiteral("%1 s").arg(settings.loopSeconds)),
                    phaseLine(lines, QStringLiteral("loop")), 0};
    if (atLoopStart >= 0) {
        rows[0].sensorAnswers = atLoopStart - before;
        rows[1].sensorAnswers = log.answers() - atLoopStart;
    }
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("error=")))
            *problem += QLatin1Char(' ') + line;
    }
    return rows;
}

// --- CPU per transaction ------------------------------------------------------------------

// One measurement of one poller.
struct CpuSample
{
    qint64 cpuNs = 0;
    qint64 transactions = 0;
    QMap<QString, qint64> requests;
    QString note;
    bool ok = false;
};

// One poller over all rounds.
struct CpuRow
{
    QString name;
    qint64 cpuNs = 0;
    qint64 transactions = 0;
    QMap<QString, qint64> requests;
    std::vector<double> perRoundMs;
    QString note;
    bool ok = true;

    void add(const CpuSample &sample)
    {
        if (!sample.ok) {
            ok = false;
            note = sample.note;
            return;
        }
        cpuNs += sample.cpuNs;
        transactions += sample.transactions;
        for (auto it = sample.requests.begin(); it != sample.requests.end(); ++it)
            requests[it.key()] += it.value();
        perRoundMs.push_back(sample.transactions > 0 ? sample.cpuNs / 1e6 / double(sample.transactions)
                                                     : NAN);
    }
    double perTransactionMs() const { return transactions > 0 ? cpuNs / 1e6 / double(transactions) : NAN; }
};

// Measures a running poller from outside, the same way for both: its CPU clock and the sensor's
// count of answers, sampled once a few transactions have gone by (start-up left out) and again
// after the duration.
CpuSample measureCpu(QProcess &process, SimLog &log, qint64 durationMs)
{
    CpuSample sample;
    log.refresh();
    if (!log.waitForAnswers(log.answers() + 5, 30000)) {
        sample.note = QStringLiteral("no answers within 30 s");
        return sample;
    }
    const qint64 pid = process.processId();
    const auto cpu0 = procstats::processCpuNs(pid);
    log.refresh();
    const qint64 tx0 = log.answers();
    const qint64 t0 = procstats::monotonicNs();
    log.clearRequests();
    while (procstats::monotonicNs() - t0 < durationMs * 1000000) {
        QThread::msleep(20);
        log.refresh();
    }
    const auto cpu1 = procstats::processCpuNs(pid);
    log.refresh();
    if (!cpu0 || !cpu1) {
        sample.note = QStringLiteral("process CPU clock not readable");
        return sample;
    }
    sample.cpuNs = *cpu1 - *cpu0;
    sample.transactions = log.answers() - tx0;
    sample.requests = log.requests();
    sample.ok = true;
    return sample;
}

void stop(QProcess &process, int signalNumber)
{
    if (process.state() == QProcess::Running)
        ::kill(pid_t(process.processId()), signalNumber);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

CpuSample windowRound(const Settings &settings, SimLog &log, qint64 durationMs)
{
    QProcess driver;
    startDriver(driver, settings,
                {QStringLiteral("loop"), QStringLiteral("--period-ms"), QString::number(settings.cpuMs)});
    CpuSample sample;
    if (driver.waitForStarted(10000))
        sample = measureCpu(driver, log, durationMs);
    else
        sample.note = QStringLiteral("did not start");
    stop(driver, SIGTERM);
    const QString said = QString::fromLocal8Bit(driver.readAllStandardOutput());
    if (said.contains(QLatin1String("error=")))
        sample.note += said.trimmed();
    return sample;
}

QStringList mbpollArguments(const Settings &settings)
{
    // -0 -r 0: PDU addresses, so registers 0 and 1 whatever mbpoll's default numbering.
    return QStringLiteral("-m rtu -a 1 -b 9600 -d 8 -s 1 -P none -t 4 -0 -r 0 -c 2 -o 1 -l %1")
               .arg(settings.cpuMs)
               .split(QLatin1Char(' '))
           << QFileInfo(settings.home + QStringLiteral("/ports/com1")).symLinkTarget();
}

CpuSample mbpollRound(const Settings &settings, SimLog &log, qint64 durationMs, const QString &output,
                      qint64 counts[3])
{
    QProcess mbpoll;
    mbpoll.setStandardOutputFile(output);
    mbpoll.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mbpoll.start(settings.mbpoll, mbpollArguments(settings));
    CpuSample sample;
    if (mbpoll.waitForStarted(10000))
        sample = measureCpu(mbpoll, log, durationMs);
    else
        sample.note = QStringLiteral("did not start: %1").arg(mbpoll.errorString());
    // SIGINT makes mbpoll print its poll statistics before it exits.
    stop(mbpoll, SIGINT);
    QFile said(output);
    if (said.open(QIODevice::ReadOnly)) {
        static const QRegularExpression stats(
            QStringLiteral("(\\d+) frames transmitted, (\\d+) received, (\\d+) errors"));
        const auto match = stats.match(QString::fromLocal8Bit(said.readAll()));
        for (int i = 0; i < 3 && match.hasMatch(); ++i)
            counts[i] += match.captured(i + 1).toLongLong();
    }
    return sample;
}

CpuSample ktSensorRound(const Settings &settings, SimLog &log, qint64 durationMs)
{
    CpuSample sample;
    QString note;
    const QString port = QFileInfo(settings.home + QStringLiteral("/ports/com1")).symLinkTarget();
    clipoller::run(settings.ktSensor, port, settings.cpuMs,
                   [&](QProcess &process) { sample = measureCpu(process, log, durationMs); }, &note);
    sample.note += note;
    return sample;
}

// The pollers take turns, so that other load on the machine falls on all alike.
QList<CpuRow> cpu(const Settings &settings, SimLog &log, const QString &workDir)
{
    const int rounds = std::max(1, settings.cpuRounds);
    const qint64 durationMs = qint64(settings.cpuSeconds) * 1000 / rounds;
    CpuRow window;
    window.name = QStringLiteral("kt-sensor-tool window, %1 ms loop").arg(settings.cpuMs);
    CpuRow mbpoll;
    const QString version = packageVersion(QStringLiteral("mbpoll"));
    mbpoll.name = QStringLiteral("mbpoll%1, -l %2")
                      .arg(version.isEmpty() ? QString() : QLatin1Char(' ') + version)
                      .arg(settings.cpuMs);
    CpuRow ktSensor;
    ktSensor.name = clipoller::rowName(settings.cpuMs);
    qint64 counts[3] = {0, 0, 0};
    const QString output = QDir(workDir).filePath(QStringLiteral("mbpoll.out"));
    for (int round = 1; round <= rounds; ++round) {
        progress(QStringLiteral("CPU round %1 of %2: the window's %3 ms loop, then mbpoll, %4 s each")
                     .arg(round)
                     .arg(rounds)
                     .arg(settings.cpuMs)
                     .arg(durationMs / 1000.0));
        window.add(windowRound(settings, log, durationMs));
        mbpoll.add(mbpollRound(settings, log, durationMs, output, counts));
        if (!settings.ktSensor.isEmpty())
            ktSensor.add(ktSensorRound(settings, log, durationMs));
    }
    mbpoll.note = QStringLiteral("mbpoll's own count over its whole runs: %1 sent, %2 received, %3 errors")
                      .arg(counts[0])
                      .arg(counts[1])
                      .arg(counts[2]);
    if (settings.ktSensor.isEmpty())
        return {window, mbpoll};
    return {window, mbpoll, ktSensor};
}

// --- start-up and latency -----------------------------------------------------------------

struct StartupFigures
{
    std::vector<double> launchMs;
    std::vector<double> inMainMs;
    int portClosed = 0;
    QString problem;
};

StartupFigures startup(const Settings &settings)
{
    progress(QStringLiteral("start-up: %1 launches").arg(settings.launches));
    StartupFigures figures;
    for (int i = 0; i < settings.launches; ++i) {
        QProcess driver;
        const qint64 launched = procstats::monotonicNs();
        startDriver(driver, settings, {QStringLiteral("startup")});
        QString problem;
        const QStringList lines = finishDriver(driver, 30000, &problem);
        const auto said = words(lines.value(0));
        const qint64 shown = said.value(QStringLiteral("shown_ns")).toLongLong();
        if (!problem.isEmpty() || shown == 0) {
            figures.problem = problem.isEmpty() ? QStringLiteral("no shown time") : problem;
            continue;
        }
        if (said.value(QStringLiteral("port_open")) != QLatin1String("1"))
            ++figures.portClosed;
        figures.launchMs.push_back((shown - launched) / 1e6);
        figures.inMainMs.push_back((shown - said.value(QStringLiteral("main_ns")).toLongLong()) / 1e6);
        QThread::msleep(200);
    }
    return figures;
}

struct LatencyFigures
{
    std::vector<double> decodedMs;
    std::vector<double> paintedMs;
    qint64 polls = 0;
    qint64 answers = 0;
    qint64 sensorAnswers = 0;
    QString problem;
};

LatencyFigures latency(const Settings &settings, SimLog &log)
{
    progress(QStringLiteral("latency: %1 polls at the %2 ms loop")
                 .arg(settings.latencyPolls)
                 .arg(settings.latencyMs));
    LatencyFigures figures;
    log.refresh();
    const qint64 mark = log.answers();
    QProcess driver;
    startDriver(driver, settings,
                {QStringLiteral("latency"), QStringLiteral("--polls"), QString::number(settings.latencyPolls),
                 QStringLiteral("--period-ms"), QString::number(settings.latencyMs)});
    const QStringList lines =
        finishDriver(driver, int(settings.latencyPolls * settings.latencyMs * 3 + 60000), &figures.problem);
    log.refresh();
    std::vector<std::pair<qint64, qint64>> answers;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("answer "))) {
            const QStringList parts = line.split(QLatin1Char(' '));
            answers.emplace_back(parts.value(1).toLongLong(), parts.value(2).toLongLong());
        } else if (line.startsWith(QLatin1String("phase="))) {
            const auto said = words(line);
            figures.polls = said.value(QStringLiteral("polls")).toLongLong();
            figures.answers = said.value(QStringLiteral("answers")).toLongLong();
        }
    }
    const std::vector<qint64> &sent = log.answerTimes();
    figures.sensorAnswers = log.answers() - mark;
    // Answers pair up in order only when none went missing on either side.
    if (figures.sensorAnswers != qint64(answers.size()) || figures.answers != qint64(answers.size())) {
        figures.problem += QStringLiteral(" sensor sent %1 answers, window decoded %2: not paired")
                               .arg(figures.sensorAnswers)
                               .arg(answers.size());
        return figures;
    }
    for (size_t i = 0; i < answers.size(); ++i) {
        const qint64 drained = sent[size_t(mark) + i];
        if (drained == 0 || answers[i].first == 0)
            continue;
        figures.decodedMs.push_back((answers[i].first - drained) / 1e6);
        if (answers[i].second != 0)
            figures.paintedMs.push_back((answers[i].second - drained) / 1e6);
    }
    return figures;
}

// --- report -------------------------------------------------------------------------------

QString faultsOf(const QHash<QString, QString> &f)
{
    QStringList faults;
    for (const char *key :
         {"timeouts", "unexpected", "line_events", "wrong_values", "swallowed", "messages"}) {
        const QString value = f.value(QLatin1String(key));
        if (!value.isEmpty() && value != QLatin1String("0"))
            faults << QStringLiteral("%1 %2").arg(QLatin1String(key), value);
    }
    if (!faults.isEmpty() && !f.value(QStringLiteral("last_message")).isEmpty())
        faults << QStringLiteral("last box \"%1\"").arg(f.value(QStringLiteral("last_message")));
    return faults.isEmpty() ? QStringLiteral("none") : faults.join(QStringLiteral(", "));
}

void report(const Settings &settings, const QList<SoakRow> &soakRows, const QString &soakProblem,
            const QList<CpuRow> &cpuRows, const StartupFigures &start, const LatencyFigures &lat)
{
    out(QStringLiteral("## kt-sensor-tool bench"));
    out();
    out(QStringLiteral("- Machine: %1").arg(procstats::machineLine()));
    const procstats::MachineCpu cpuAfter = procstats::machineCpu();
    const qint64 total = cpuAfter.total - settings.cpuBefore.total;
    out(QStringLiteral(
            "- Load average (1, 5, 15 min): %1 before the run, %2 after it; CPU stolen by the host "
            "during the run: %3 %")
            .arg(settings.loadBefore, procstats::loadAverage())
            .arg(total > 0 ? 100.0 * double(cpuAfter.steal - settings.cpuBefore.steal) / double(total) : 0, 0,
                 'f', 1));
    out(QStringLiteral("- Run: %1, `%2`")
            .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")),
                 settings.command));
    out(QStringLiteral(
        "- Line: socat pty pair, 9600 8N1 as set (a pty does not pace bytes), kt-sensor-sim "
        "--timestamps with registers 0=2345, 1=2600; the window is MainWindow over QSerialControl, "
        "QT_QPA_PLATFORM=offscreen"));
    out();

    out(QStringLiteral("| Soak | polls sent | answers decoded | lost | sensor answered | wall time | polls/s "
                       "| CPU per poll | repaints per poll | VmRSS start | at half | at end | faults |"));
    out(QStringLiteral("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"));
    for (const SoakRow &row : soakRows) {
        const auto &f = row.figures;
        if (f.isEmpty()) {
            out(QStringLiteral("| %1 | no figures: %2 | | | | | | | | | | | |").arg(row.name, soakProblem));
            continue;
        }
        const qint64 polls = f.value(QStringLiteral("polls")).toLongLong();
        const qint64 answers = f.value(QStringLiteral("answers")).toLongLong();
        const double seconds = f.value(QStringLiteral("seconds")).toDouble();
        const double cpuMs = f.value(QStringLiteral("cpu_ns")).toDouble() / 1e6;
        const double repaints = f.value(QStringLiteral("repaints")).toDouble();
        out(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 s | %7 | %8 | %9 | %10 | %11 | %12 | %13 |")
                .arg(row.name)
                .arg(polls)
                .arg(answers)
                .arg(polls - answers)
                .arg(row.sensorAnswers)
                .arg(seconds, 0, 'f', 1)
                .arg(seconds > 0 ? polls / seconds : 0, 0, 'f', 0)
                .arg(ms(polls > 0 ? cpuMs / double(polls) : NAN),
                     QString::number(polls > 0 ? repaints / double(polls) : 0, 'f', 2),
                     kib(f.value(QStringLiteral("rss_start_kib"))),
                     kib(f.value(QStringLiteral("rss_half_kib"))),
                     kib(f.value(QStringLiteral("rss_end_kib"))), faultsOf(f)));
    }
    out();

    out(QStringLiteral("| CPU per poll transaction, %1 s each in %2 alternating rounds | transactions "
                       "| user+sys CPU | per transaction | per round |")
            .arg(settings.cpuSeconds)
            .arg(settings.cpuRounds));
    out(QStringLiteral("|---|---:|---:|---:|---:|"));
    const auto joined = [](const std::vector<double> &values, const std::function<QString(double)> &show) {
        QStringList parts;
        for (const double value : values)
            parts << show(value);
        return parts.join(QStringLiteral(", "));
    };
    for (const CpuRow &row : cpuRows) {
        if (!row.ok) {
            out(QStringLiteral("| %1 | failed: %2 | | | |").arg(row.name, row.note));
            continue;
        }
        out(QStringLiteral("| %1 | %2 | %3 | %4 | %5 |")
                .arg(row.name)
                .arg(row.transactions)
                .arg(ms(row.cpuNs / 1e6), ms(row.perTransactionMs()), joined(row.perRoundMs, ms)));
    }
    // Each poller against mbpoll, the second row.
    for (qsizetype row = 0; cpuRows.size() >= 2 && row < cpuRows.size(); ++row) {
        if (row == 1 || !cpuRows[row].ok || !cpuRows[1].ok)
            continue;
        std::vector<double> ratios;
        for (size_t i = 0; i < cpuRows[row].perRoundMs.size() && i < cpuRows[1].perRoundMs.size(); ++i)
            ratios.push_back(cpuRows[row].perRoundMs[i] / cpuRows[1].perRoundMs[i]);
        const int decimals = row == 0 ? 1 : 2;
        const auto times = [decimals](double value) { return QStringLiteral("%1×").arg(value, 0, 'f', decimals); };
        out(QStringLiteral("| ratio %1 / mbpoll | | | %2 | %3 |")
                .arg(row == 0 ? QStringLiteral("window") : QStringLiteral("kt-sensor"),
                     times(cpuRows[row].perTransactionMs() / cpuRows[1].perTransactionMs()), joined(ratios, times)));
    }
    out();

    out(QStringLiteral("| Time | n | median | p99 | max |"));
    out(QStringLiteral("|---|---:|---:|---:|---:|"));
    const auto timing = [](const QString &name, const std::vector<double> &v) {
        out(QStringLiteral("| %1 | %2 | %3 | %4 | %5 |")
                .arg(name)
                .arg(v.size())
                .arg(ms(median(v)), ms(percentile(v, 99)),
                     ms(v.empty() ? NAN : *std::max_element(v.begin(), v.end()))));
    };
    timing(QStringLiteral("launch → window exposed with the port open"), start.launchMs);
    timing(QStringLiteral("… of which from main() on"), start.inMainMs);
    timing(QStringLiteral("answer's last byte drained by the sensor → value in txtValue_0"), lat.decodedMs);
    timing(QStringLiteral("answer's last byte drained by the sensor → window repainted"), lat.paintedMs);
    out();

    QStringList notes;
    if (soakRows.size() == 2 && !soakRows[1].figures.isEmpty()) {
        // Both counters restart at 1 when the loop starts: each tick that polls adds one to the
        // first, each serial event one to the second.
        const auto &f = soakRows[1].figures;
        const qint64 polls = f.value(QStringLiteral("polls")).toLongLong();
        const qint64 events = f.value(QStringLiteral("answers")).toLongLong() +
                              f.value(QStringLiteral("unexpected")).toLongLong() +
                              f.value(QStringLiteral("line_events")).toLongLong();
        const QString counter = f.value(QStringLiteral("lblCounter"));
        const QString errCounter = f.value(QStringLiteral("lblErrCounter"));
        const bool agree = counter.toLongLong() == polls + 1 && errCounter.toLongLong() == events + 1;
        notes << QStringLiteral(
                     "The window's own counters after the loop: lblCounter %1, lblErrCounter %2 (%3 "
                     "polls + 1 and serial events + 1).")
                     .arg(counter, errCounter,
                          agree ? QStringLiteral("equal to") : QStringLiteral("NOT equal to"));
    }
    if (cpuRows.size() >= 2) {
        for (const CpuRow &row : cpuRows) {
            if (!row.requests.isEmpty() &&
                (row.requests.size() != 1 || row.requests.firstKey() != PollRequest))
                notes << QStringLiteral("%1 sent other requests: %2")
                             .arg(row.name, QStringList(row.requests.keys()).join(QStringLiteral("; ")));
        }
        if (std::none_of(cpuRows.begin(), cpuRows.end(), [](const CpuRow &row) {
                return !row.requests.isEmpty() &&
                       (row.requests.size() != 1 || row.requests.firstKey() != PollRequest);
            }))
            notes << QStringLiteral("Both pollers sent only `%1` (registers 0 and 1, address 1) during the "
                                    "measurement; transactions are the sensor's answers in that time.")
                         .arg(PollRequest);
        notes << QStringLiteral("mbpoll ran as `mbpoll %1 <client pty>`.")
                     .arg(mbpollArguments(settings)
                              .mid(0, mbpollArguments(settings).size() - 1)
                              .join(QLatin1Char(' ')));
        if (!cpuRows[1].note.isEmpty())
            notes << cpuRows[1].note + QLatin1Char('.');
        if (!cpuRows[0].note.isEmpty())
            notes << QStringLiteral("Window: ") + cpuRows[0].note;
        if (cpuRows.size() > 2 && !cpuRows[2].note.isEmpty())
            notes << QStringLiteral("kt-sensor: ") + cpuRows[2].note;
    }
    if (start.portClosed > 0)
        notes << QStringLiteral("%1 launches showed the window with the port closed.").arg(start.portClosed);
    if (!start.problem.isEmpty())
        notes << QStringLiteral("Start-up: %1.").arg(start.problem);
    if (!lat.problem.trimmed().isEmpty())
        notes << QStringLiteral("Latency: %1.").arg(lat.problem.trimmed());
    if (qint64(lat.paintedMs.size()) < qint64(lat.decodedMs.size()))
        notes << QStringLiteral("%1 of %2 answers had no repaint before the next answer.")
                     .arg(lat.decodedMs.size() - lat.paintedMs.size())
                     .arg(lat.decodedMs.size());
    for (const QString &note : notes)
        out(QStringLiteral("- ") + note);
}

} // namespace

int run(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const auto option = [](const char *name, const char *help, const char *value) {
        return QCommandLineOption(QLatin1String(name), QLatin1String(help), QLatin1String(value));
    };
    const QCommandLineOption simOption = option("sim", "kt-sensor-sim program", "PATH");
    const QCommandLineOption mbpollOption = option("mbpoll", "mbpoll program", "PATH");
    const QCommandLineOption ktSensorOption = option("kt-sensor", "kt-sensor program (adds its row)", "PATH");
    const QCommandLineOption commandOption =
        option("command", "The command line to show in the report", "TEXT");
    const QCommandLineOption soakPollsOption = option("soak-polls", "Back-to-back polls", "N");
    const QCommandLineOption loopSecondsOption = option("loop-seconds", "Duration of the loop soak", "S");
    const QCommandLineOption cpuSecondsOption =
        option("cpu-seconds", "Duration of each CPU measurement", "S");
    const QCommandLineOption launchesOption = option("launches", "Start-up launches", "N");
    const QCommandLineOption latencyPollsOption = option("latency-polls", "Polls timed for latency", "N");
    parser.addOptions({simOption, mbpollOption, ktSensorOption, commandOption, soakPollsOption, loopSecondsOption,
                       cpuSecondsOption, launchesOption, latencyPollsOption});
    parser.addHelpOption();
    parser.process(app);

    Settings settings;
    settings.self = QCoreApplication::applicationFilePath();
    settings.simulator = parser.value(simOption);
    settings.mbpoll = parser.value(mbpollOption);
    settings.ktSensor = parser.value(ktSensorOption);
    settings.command =
        parser.isSet(commandOption) ? parser.value(commandOption) : QStringLiteral("kt-bench run");
    if (parser.isSet(soakPollsOption))
        settings.soakPolls = parser.value(soakPollsOption).toLongLong();
    if (parser.isSet(loopSecondsOption))
        settings.loopSeconds = parser.value(loopSecondsOption).toInt();
    if (parser.isSet(cpuSecondsOption))
        settings.cpuSeconds = parser.value(cpuSecondsOption).toInt();
    if (parser.isSet(launchesOption))
        settings.launches = parser.value(launchesOption).toInt();
    if (parser.isSet(latencyPollsOption))
        settings.latencyPolls = parser.value(latencyPollsOption).toLongLong();
    if (settings.simulator.isEmpty() || settings.mbpoll.isEmpty()) {
        std::fprintf(stderr, "kt-bench run: --sim and --mbpoll are required\n");
        return 1;
    }

    settings.loadBefore = procstats::loadAverage();
    settings.cpuBefore = procstats::machineCpu();
    SimBench line;
    QString error;
    if (!line.startLine(&error)) {
        std::fprintf(stderr, "kt-bench: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir work;
    const QDir dir(work.path());
    settings.home = dir.filePath(QStringLiteral("home"));
    settings.runtimeDir = dir.filePath(QStringLiteral("runtime"));
    dir.mkpath(QStringLiteral("home/ports"));
    dir.mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(settings.runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile commSet(dir.filePath(QStringLiteral("home/comm.set")));
    if (!commSet.open(QIODevice::WriteOnly) || commSet.write("1,9600\r\n") != 8 ||
        !QFile::link(line.clientDevice(), dir.filePath(QStringLiteral("home/ports/com1")))) {
        std::fprintf(stderr, "kt-bench: cannot set up the tool's home in %s\n", qPrintable(dir.path()));
        return 1;
    }
    commSet.close();

    const QString simLogPath = dir.filePath(QStringLiteral("sim.log"));
    QProcess simulator;
    simulator.setStandardOutputFile(simLogPath);
    simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    simulator.start(settings.simulator,
                    {QStringLiteral("--reg"), MoistureRegister, QStringLiteral("--reg"), TemperatureRegister,
                     QStringLiteral("--timestamps"), line.simulatorDevice()});
    SimLog log(simLogPath);
    QElapsedTimer waited;
    waited.start();
    while (!log.ready() && waited.elapsed() < 10000 && simulator.state() != QProcess::NotRunning) {
        QThread::msleep(10);
        log.refresh();
    }
    if (!log.ready()) {
        std::fprintf(stderr, "kt-bench: the simulator did not report ready\n");
        return 1;
    }

    QString soakProblem;
    const QList<SoakRow> soakRows = soak(settings, log, &soakProblem);
    const QList<CpuRow> cpuRows = cpu(settings, log, dir.path());
    const StartupFigures start = startup(settings);
    const LatencyFigures lat = latency(settings, log);

    simulator.terminate();
    simulator.waitForFinished(5000);
    out();
    report(settings, soakRows, soakProblem, cpuRows, start, lat);
    return 0;
}

} // namespace benchrun
