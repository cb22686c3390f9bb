/*
 * Runs the simulator as a child process and turns its output into log lines that tests can wait
 * for. drain is the one place that reads the pipes: standard output is cut into lines in m_lines,
 * standard error piles up in m_stderr. Both are kept from the start of the process, so every query
 * sees the whole history.
 */
#include "simprocess.h"

#include <QDeadlineTimer>

#include <csignal>
#include <sys/types.h>

namespace {

constexpr int StartTimeoutMs = 10000;

} // namespace

SimProcess::~SimProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A polite stop comes first and gets five seconds; kill follows only if the process is still
    // there.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool SimProcess::start(const QString &program, const QStringList &arguments, QString *error)
{
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(StartTimeoutMs)) {
        *error = QStringLiteral("simulator did not start: %1").arg(m_process.errorString());
        return false;
    }
    if (!waitForLog(QStringLiteral("ready"), 1, StartTimeoutMs)) {
        drain();
        *error = QStringLiteral("no ready line from the simulator; stderr: %1").arg(m_stderr);
        return false;
    }
    return true;
}

bool SimProcess::writeLine(const QByteArray &line)
{
    // The expected count is one more than the line because of the added newline.
    if (m_process.write(line + '\n') != line.size() + 1)
        return false;
    return m_process.waitForBytesWritten(StartTimeoutMs);
}

bool SimProcess::sendSignal(int signalNumber)
{
    return m_process.state() == QProcess::Running &&
           ::kill(static_cast<pid_t>(m_process.processId()), signalNumber) == 0;
}

void SimProcess::drain()
{
    // A zero timeout takes in what is already waiting without blocking.
    while (m_process.state() == QProcess::Running && m_process.waitForReadyRead(0)) {
    }
    m_buffer += m_process.readAllStandardOutput();
    m_stderr += QString::fromLocal8Bit(m_process.readAllStandardError());
    qsizetype newline;
    // Only text up to a newline becomes a line; a half-received one stays in the buffer for the
    // next call.
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromLocal8Bit(m_buffer.left(newline)));
        m_buffer.remove(0, newline + 1);
    }
}

QStringList SimProcess::log(const QStringList &tags)
{
    drain();
    if (tags.isEmpty())
        return m_lines;
    QStringList result;
    for (const QString &line : std::as_const(m_lines)) {
        // The tag is the first word, so "tx 01 03" matches "tx" but not "t".
        if (tags.contains(line.section(QLatin1Char(' '), 0, 0)))
            result.append(line);
    }
    return result;
}

bool SimProcess::waitForLog(const QString &tag, int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The count covers all lines since the start, so waiting for a second "rx" after one has been
    // seen needs a count of 2.
    while (log({tag}).size() < count) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        m_process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

bool SimProcess::waitForStderr(const QString &text, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        drain();
        if (m_stderr.contains(text))
            return true;
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        // waitForReadyRead follows stdout only; stderr is looked at again shortly.
        m_process.waitForReadyRead(50);
    }
}
