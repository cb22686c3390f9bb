// CPU per transaction: the window and mbpoll take turns polling the same simulated sensor.
#include "measurements.h"

#include "clipoller.h"

namespace benchrun {

namespace {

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

// role: "loop" for the bare window, "loop-traffic" for the tool window with its line monitor and an
// open traffic log.
CpuSample windowRound(const Settings &settings, SimLog &log, qint64 durationMs, const QString &role)
{
    QProcess driver;
    startDriver(driver, settings, {role, QStringLiteral("--period-ms"), QString::number(settings.cpuMs)});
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

} // namespace

QStringList mbpollArguments(const Settings &settings)
{
    // -0 -r 0: PDU addresses, so registers 0 and 1 whatever mbpoll's default numbering.
    return QStringLiteral("-m rtu -a 1 -b 9600 -d 8 -s 1 -P none -t 4 -0 -r 0 -c 2 -o 1 -l %1")
               .arg(settings.cpuMs)
               .split(QLatin1Char(' '))
           << QFileInfo(settings.home + QStringLiteral("/ports/com1")).symLinkTarget();
}

// The two pollers take turns, so that other load on the machine falls on both alike.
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
    CpuRow traffic;
    traffic.name = QStringLiteral("tool window with the line monitor and 通讯记录 open, %1 ms loop").arg(settings.cpuMs);
    traffic.lineMonitor = true;
    qint64 counts[3] = {0, 0, 0};
    const QString output = QDir(workDir).filePath(QStringLiteral("mbpoll.out"));
    for (int round = 1; round <= rounds; ++round) {
        progress(QStringLiteral("CPU round %1 of %2: the window's %3 ms loop, mbpoll, then the window with "
                                "the line monitor, %4 s each")
                     .arg(round)
                     .arg(rounds)
                     .arg(settings.cpuMs)
                     .arg(durationMs / 1000.0));
        window.add(windowRound(settings, log, durationMs, QStringLiteral("loop")));
        mbpoll.add(mbpollRound(settings, log, durationMs, output, counts));
        if (!settings.ktSensor.isEmpty())
            ktSensor.add(ktSensorRound(settings, log, durationMs));
        traffic.add(windowRound(settings, log, durationMs, QStringLiteral("loop-traffic")));
    }
    mbpoll.note = QStringLiteral("mbpoll's own count over its whole runs: %1 sent, %2 received, %3 errors")
                      .arg(counts[0])
                      .arg(counts[1])
                      .arg(counts[2]);
    QList<CpuRow> rows{window, mbpoll};
    if (!settings.ktSensor.isEmpty())
        rows << ktSensor;
    // Read beside the first row: what the line monitor and an open traffic log add.
    rows << traffic;
    return rows;
}

} // namespace benchrun
