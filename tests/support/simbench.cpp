/*
 * Sets up a pseudo-terminal pair through socat and runs a simulator program on one end, leaving
 * the other to a client. The order matters: startLine() makes the device links, and
 * startSimulator() then passes one of them as the program's last argument. The simulator's
 * standard output becomes a log of whole lines that is kept across restarts, and waits are judged
 * by the tag at the start of a line. Log queries drain the pipes themselves, so no event loop is
 * needed.
 */
#include "simbench.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <sys/types.h>

namespace {

constexpr int StartupTimeoutMs = 10000;

} // namespace

SimBench::SimBench() = default;

SimBench::~SimBench()
{
    // The simulator goes first, so that its line is not taken away while it still runs.
    stop(m_sim);
    stop(m_socat);
}

QString SimBench::socatPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("socat"));
}

QString SimBench::simulatorDevice() const
{
    // The link lies in this bench's own temporary folder, so benches running side by side do not
    // share a device.
    return m_dir.filePath(QStringLiteral("sim"));
}

QString SimBench::clientDevice() const
{
    return m_dir.filePath(QStringLiteral("client"));
}

bool SimBench::startLine(QString *error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    const QString socat = socatPath();
    if (socat.isEmpty()) {
        *error = QStringLiteral("socat not found");
        return false;
    }
    // socat's -d -d diagnostics arrive on stderr; waitForReadyRead() follows the read channel.
    m_socat.setReadChannel(QProcess::StandardError);
    m_socat.start(socat, {QStringLiteral("-d"), QStringLiteral("-d"),
                          QStringLiteral("pty,raw,echo=0,link=%1").arg(simulatorDevice()),
                          QStringLiteral("pty,raw,echo=0,link=%1").arg(clientDevice())});
    if (!m_socat.waitForStarted(StartupTimeoutMs)) {
        *error = QStringLiteral("socat did not start: %1").arg(m_socat.errorString());
        return false;
    }

    // With -d -d socat announces each pty and then the relay loop; by then both
    // links have been made.
    QByteArray diagnostics;
    const QDeadlineTimer deadline(StartupTimeoutMs);
    // The text is gathered over several reads, since the announcement may arrive in pieces.
    while (!diagnostics.contains("starting data transfer loop")) {
        if (m_socat.state() != QProcess::Running || deadline.hasExpired()) {
            *error = QStringLiteral("socat did not set up the pty pair: %1")
                         .arg(QString::fromLocal8Bit(diagnostics + m_socat.readAllStandardError()));
            return false;
        }
        m_socat.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        diagnostics += m_socat.readAllStandardError();
    }
    if (!QFileInfo::exists(simulatorDevice()) || !QFileInfo::exists(clientDevice())) {
        *error = QStringLiteral("socat reported ready but the pty links are missing");
        return false;
    }
    return true;
}

bool SimBench::startSimulator(const QString &program, const QStringList &options, QString *error)
{
    // A simulator that ran before may have left half a line; its whole lines stay in the log.
    const int readyBefore = int(simulatorLog(QStringLiteral("ready")).size());
    m_simBuffer.clear();
    m_sim.start(program, QStringList(options) << simulatorDevice());
    if (!m_sim.waitForStarted(StartupTimeoutMs)) {
        *error = QStringLiteral("simulator did not start: %1").arg(m_sim.errorString());
        return false;
    }
    // Ready lines of earlier simulators are still in the log, so only one more than before proves
    // that this one is up.
    if (!waitForLogLines({QStringLiteral("ready")}, readyBefore + 1, StartupTimeoutMs)) {
        *error = QStringLiteral("no ready line from the simulator; stderr: %1").arg(simulatorStderr());
        return false;
    }
    // The wait above matches the tag alone; this also asks for a line naming the simulator's end
    // of the pair.
    const QString expected = QStringLiteral("ready ") + simulatorDevice();
    if (!m_simLines.contains(expected)) {
        *error = QStringLiteral("unexpected ready line(s): %1").arg(m_simLines.join(QLatin1Char('|')));
        return false;
    }
    return true;
}

bool SimBench::releaseHeldAnswer()
{
    if (m_sim.state() != QProcess::Running)
        return false;
    const QByteArray line = "release\n";
    // write() only queues the line; without an event loop, waitForBytesWritten() pushes it into
    // the pipe. True means it was handed over, not that the simulator has acted on it.
    return m_sim.write(line) == line.size() && m_sim.waitForBytesWritten(StartupTimeoutMs);
}

void SimBench::drainSimulatorOutput()
{
    // Nothing to read before the first simulator starts (QProcess would warn of a device not open).
    if (m_sim.openMode() == QIODevice::NotOpen)
        return;
    // Without an event loop QProcess only reads the pipe when asked to; whatever
    // the simulator logged before its last answer is already in the pipe.
    while (m_sim.state() == QProcess::Running && m_sim.waitForReadyRead(0)) {
    }
    // Both channels are emptied, but only standard output is split into lines; stderr is kept as
    // raw bytes for error texts.
    m_simBuffer += m_sim.readAllStandardOutput();
    m_simStderr += m_sim.readAllStandardError();
    qsizetype newline;
    while ((newline = m_simBuffer.indexOf('\n')) >= 0) {
        m_simLines.append(QString::fromLocal8Bit(m_simBuffer.left(newline)));
        m_simBuffer.remove(0, newline + 1);
    }
}

QStringList SimBench::simulatorLog()
{
    drainSimulatorOutput();
    return m_simLines;
}

QStringList SimBench::simulatorLog(const QString &tag)
{
    QStringList result;
    // The space belongs to the prefix: for the tag "rx", the line "rx 01 03" gives "01 03", while
    // "rxerr 1" is left out.
    const QString prefix = tag + QLatin1Char(' ');
    for (const QString &line : simulatorLog()) {
        if (line.startsWith(prefix))
            result.append(line.mid(prefix.size()));
    }
    return result;
}

// Counts over the whole log, earlier simulators included, so a caller waiting for something new
// adds what is already there.
bool SimBench::waitForLogLines(const QStringList &tags, int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        drainSimulatorOutput();
        int seen = 0;
        for (const QString &line : std::as_const(m_simLines)) {
            // The loop does not stop at a match, so a tag listed twice counts its lines twice.
            for (const QString &tag : tags) {
                if (line.startsWith(tag + QLatin1Char(' ')))
                    ++seen;
            }
        }
        if (seen >= count)
            return true;
        if (deadline.hasExpired() || m_sim.state() != QProcess::Running)
            return false;
        m_sim.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
}

bool SimBench::stopSimulator(int signalNumber, int *exitCode, QProcess::ExitStatus *status)
{
    // Here, and when the wait below times out, exitCode and status stay untouched. A timeout also
    // leaves the simulator running.
    if (m_sim.state() == QProcess::NotRunning)
        return false;
    ::kill(static_cast<pid_t>(m_sim.processId()), signalNumber);
    const bool finished = m_sim.waitForFinished(StartupTimeoutMs);
    drainSimulatorOutput();
    if (finished) {
        *exitCode = m_sim.exitCode();
        *status = m_sim.exitStatus();
    }
    return finished;
}

bool SimBench::waitForSimulatorExit(int timeoutMs, int *exitCode)
{
    // waitForFinished() returns false for a process that has already ended, so the state is asked
    // first. After a crash exitCode() means nothing, and the caller gets -1.
    const bool finished = m_sim.state() == QProcess::NotRunning || m_sim.waitForFinished(timeoutMs);
    drainSimulatorOutput();
    if (finished)
        *exitCode = m_sim.exitStatus() == QProcess::NormalExit ? m_sim.exitCode() : -1;
    return finished;
}

void SimBench::stopLine()
{
    stop(m_socat);
}

QString SimBench::simulatorStderr()
{
    drainSimulatorOutput();
    // Covers every simulator run so far, as a new start does not clear it.
    return QString::fromLocal8Bit(m_simStderr);
}

void SimBench::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate(); // SIGTERM to this process id only
    // A process that ignores SIGTERM is killed after 5 seconds, so stopping takes about 10 seconds
    // at most.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
