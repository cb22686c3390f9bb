#include "master.h"

#include "answerlength.h"
#include "hextext.h"
#include "outcometext.h"

#include <QFileInfo>
#include <QTime>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace cli {
namespace {

using modbus::Outcome;


QString hex(const QByteArray &bytes)
{
    return requestHexText(bytes).trimmed();
}

// Every wake-up reads and classifies again, and at 9600 baud the bytes come a millisecond apart:
// waking per byte cost a logger's poll more than everything else it does. So the line holds the
// bytes back until a frame could be whole: an exception's five first (a refusal is seen at once),
// then the rest of the answer the request implies, then byte by byte.
int wakeCountFor(qsizetype received, int answerLength)
{
    if (received < modbus::ExceptionAnswerLength)
        return int(modbus::ExceptionAnswerLength - received);
    if (received < answerLength)
        return int(answerLength - received);
    return 1;
}

// Permission and a lock held by another program both come back as a permission error.
PortProblem problemOf(QSerialPort::SerialPortError error, const QString &device)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return PortProblem::NotFound;
    case QSerialPort::PermissionError: {
        const QByteArray path = QFileInfo(device).canonicalFilePath().toLocal8Bit();
        if (!path.isEmpty() && ::access(path.constData(), R_OK | W_OK) == 0)
            return PortProblem::Busy;
        return PortProblem::PermissionDenied;
    }
    case QSerialPort::OpenError:
        return PortProblem::Busy;
    default:
        return PortProblem::Other;
    }
}

} // namespace

QString portProblemText(PortProblem problem, const QString &detail)
{
    switch (problem) {
    case PortProblem::NotFound:
        return QStringLiteral("not found");
    case PortProblem::Busy:
        return QStringLiteral("busy: another program has it open");
    case PortProblem::PermissionDenied:
        return QStringLiteral("permission denied: add your user to the dialout group (sudo usermod -aG dialout "
                              "$USER) and log in again");
    case PortProblem::None:
    case PortProblem::Other:
        break;
    }
    return detail;
}

Master::Master(const MasterSettings &settings) : m_settings(settings)
{
    m_clock.start();
}

PortProblem Master::open(const QString &device, int baud, QString *detail)
{
    if (!QFileInfo::exists(device)) {
        *detail = QStringLiteral("no such device");
        return PortProblem::NotFound;
    }
    m_port.setPortName(device);
    m_port.setBaudRate(baud);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        *detail = m_port.errorString();
        return problemOf(m_port.error(), device);
    }
    m_port.clear();
    m_descriptor = int(m_port.handle());
    m_baud = baud;
    m_wakeCount = 1; // QSerialPort leaves the line returning at once with what it holds
    return PortProblem::None;
}

bool Master::setBaud(int baud)
{
    if (!m_port.setBaudRate(baud))
        return false;
    m_baud = baud;
    m_wakeCount = 0; // QSerialPort wrote back its own copy of the line's settings
    m_port.clear();
    m_lastRequest.clear();
    return true;
}

modbus::Classification Master::transact(const QByteArray &request)
{
    modbus::Classification result = exchange(request, false);
    for (int retry = 1; retry <= m_settings.retries && !answered(result.outcome) &&
                        result.outcome != Outcome::Exception;
         ++retry) {
        trace(QStringLiteral("retry %1 of %2").arg(retry).arg(m_settings.retries));
        result = exchange(request, false);
    }
    return result;
}

modbus::Classification Master::listen(const QByteArray &request)
{
    return exchange(request, true);
}

modbus::Classification Master::exchange(const QByteArray &request, bool wholeTimeout)
{
    if (m_lineLost)
        return {};
    takeLateBytes();
    if (m_settings.verbose)
        trace(QStringLiteral("tx %1").arg(hex(request)));
    const qint64 deadline = now() + qint64(m_settings.timeoutMs) * 1000000;
    writeAll(request, deadline);
    // The response time starts when the last bit has left, not when the driver took the bytes; it
    // is shown only in the trace, and a logger's poll is spared the wait.
    if (m_settings.verbose)
        ::tcdrain(m_descriptor);
    const qint64 writtenAt = now();
    m_lastRequest = request;
    m_lastWrittenAt = writtenAt;

    const qint64 answerDeadline = writtenAt + qint64(m_settings.timeoutMs) * 1000000;
    m_arrivals.clear();
    modbus::Classification result; // nothing yet
    const int answerLength = modbus::expectedAnswerLength(request);
    qsizetype received = 0;
    while (wholeTimeout || !modbus::decidedByWholeFrame(result.outcome)) {
        setWakeCount(wholeTimeout ? 1 : wakeCountFor(received, answerLength));
        QByteArray chunk = readChunk(answerDeadline);
        if (chunk.isEmpty())
            break;
        received += chunk.size();
        m_arrivals.append({std::move(chunk), now()});
        result = modbus::classify(request, writtenAt, m_arrivals);
    }
    // Bytes the line held back below the wake-up count: a short answer, read as the wait ends.
    if (!modbus::decidedByWholeFrame(result.outcome) && !m_lineLost) {
        QByteArray rest = readWaiting();
        if (!rest.isEmpty()) {
            m_arrivals.append({std::move(rest), now()});
            result = modbus::classify(request, writtenAt, m_arrivals);
        }
    }

    if (m_settings.verbose) {
        QByteArray bytes;
        for (const modbus::Arrival &chunk : m_arrivals)
            bytes += chunk.bytes;
        const QString time = result.responseTime
                                 ? QStringLiteral(", %1 ms").arg(double(*result.responseTime) / 1e6, 0, 'f', 1)
                                 : QString();
        trace(QStringLiteral("rx %1 [%2%3]").arg(bytes.isEmpty() ? QStringLiteral("-") : hex(bytes),
                                                 outcomeName(result), time));
    }
    return result;
}

bool Master::waitFor(short events, qint64 deadline)
{
    for (;;) {
        const qint64 leftMs = (deadline - now() + 999999) / 1000000;
        if (leftMs <= 0)
            return false;
        pollfd port = {m_descriptor, events, 0};
        const int ready = ::poll(&port, 1, int(qMin<qint64>(leftMs, INT_MAX)));
        if (ready > 0) {
            m_lineLost = m_lineLost || !(port.revents & events);
            return !m_lineLost;
        }
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

void Master::writeAll(const QByteArray &bytes, qint64 deadline)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(m_descriptor, bytes.constData() + done, size_t(bytes.size() - done));
        if (written > 0) {
            done += written;
        } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
            m_lineLost = true;
            return;
        } else if (!waitFor(POLLOUT, deadline)) {
            return;
        }
    }
}

QByteArray Master::readChunk(qint64 deadline)
{
    // The line is set up to return at once with what it holds, possibly nothing: wait first.
    char buffer[512];
    while (waitFor(POLLIN, deadline)) {
        const ssize_t got = ::read(m_descriptor, buffer, sizeof buffer);
        if (got > 0)
            return QByteArray(buffer, got);
        // Nothing after the line said bytes were there, or a read error: the device is gone.
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            m_lineLost = true;
            break;
        }
    }
    return {};
}

QByteArray Master::readWaiting()
{
    // The descriptor does not block, and a read that may not wait returns what the line holds
    // whatever the wake-up count.
    QByteArray bytes;
    char buffer[512];
    for (ssize_t got; (got = ::read(m_descriptor, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    return bytes;
}

void Master::setWakeCount(int count)
{
    if (count == m_wakeCount)
        return;
    termios line;
    if (::tcgetattr(m_descriptor, &line) != 0)
        return; // not a terminal: every arrival wakes
    line.c_cc[VMIN] = cc_t(count);
    line.c_cc[VTIME] = 0;
    if (::tcsetattr(m_descriptor, TCSANOW, &line) == 0)
        m_wakeCount = count;
}

void Master::takeLateBytes()
{
    // Whatever is waiting arrived after the last transaction closed; it must not count for the next.
    const QByteArray late = readWaiting();
    if (late.isEmpty() || !m_settings.verbose || m_lastRequest.isEmpty())
        return;
    const modbus::Classification result = modbus::classifyLate(m_lastRequest, m_lastWrittenAt, {{late, now()}});
    trace(QStringLiteral("rx %1 [%2]").arg(hex(late), outcomeName(result)));
}

void Master::trace(const QString &line) const
{
    if (!m_settings.verbose)
        return;
    std::fprintf(stderr, "%s %s\n", qPrintable(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"))),
                 qPrintable(line));
    std::fflush(stderr);
}

} // namespace cli
