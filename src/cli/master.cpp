#include "master.h"

#include "answerlength.h"
#include "hextext.h"
#include "outcometext.h"
#include "pollfailure.h"
#include "qseriallink.h"
#include "sensorline.h"
#include "tcpconnect.h"

#include <QFileInfo>
#include <QTime>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace cli {
namespace {

QString milliseconds(qint64 ns)
{
    return QString::number(double(ns) / 1e6, 'f', 1);
}

PortProblem problemOf(ConnectProblem problem)
{
    switch (problem) {
    case ConnectProblem::None:
        return PortProblem::None;
    case ConnectProblem::Refused:
        return PortProblem::ConnectionRefused;
    case ConnectProblem::HostNotFound:
        return PortProblem::HostNotFound;
    case ConnectProblem::Unreachable:
        return PortProblem::HostUnreachable;
    case ConnectProblem::TimedOut:
        return PortProblem::NoConnection;
    case ConnectProblem::Other:
        break;
    }
    return PortProblem::Other;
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

} // namespace

PortProblem serialOpenProblem(QSerialPort::SerialPortError error, const QString &device, QIODevice::OpenMode mode)
{
    switch (serialOpenFailure(error, device, mode)) {
    case OpenFailure::NotFound:
        return PortProblem::NotFound;
    case OpenFailure::PermissionDenied:
        return PortProblem::PermissionDenied;
    case OpenFailure::Busy:
        return PortProblem::Busy;
    default:
        return PortProblem::Other;
    }
}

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
    case PortProblem::ConnectionRefused:
        return QStringLiteral("connection refused: the host is there but nothing takes connections at that port; "
                              "check the port number and that the device server is in TCP server mode");
    case PortProblem::HostNotFound:
        return QStringLiteral("host not found (%1): check the name, or give the gateway's IP address").arg(detail);
    case PortProblem::HostUnreachable:
        return QStringLiteral("host unreachable: no route to it; check the network cable or the mobile link, the "
                              "IP address and this machine's network settings");
    case PortProblem::NoConnection:
        return QStringLiteral("no connection within %1: the gateway is switched off or at another address, or a "
                              "firewall drops the connection")
            .arg(detail);
    case PortProblem::None:
    case PortProblem::Other:
        break;
    }
    return detail;
}

QString openFailureText(const QString &port, PortProblem problem, const QString &detail)
{
    const QString verb = looksLikeNetworkAddress(port) ? QStringLiteral("cannot connect to")
                                                       : QStringLiteral("cannot open");
    return QStringLiteral("%1 %2: %3").arg(verb, port, portProblemText(problem, detail));
}

Master::Master(const MasterSettings &settings) : m_settings(settings)
{
    m_clock.start();
}

Master::~Master()
{
    closeSocket();
}

PortProblem Master::open(const QString &device, int baud, QString *detail)
{
    if (looksLikeNetworkAddress(device)) {
        const std::optional<NetworkAddress> address = parseNetworkAddress(device, detail);
        if (!address)
            return PortProblem::Other;
        m_network = *address;
        m_baud = baud;
        return connectNetwork(detail);
    }
    if (!QFileInfo::exists(device)) {
        *detail = QStringLiteral("no such device");
        return PortProblem::NotFound;
    }
    setUpSensorLine(m_port, device, baud);
    if (!m_port.open(QIODevice::ReadWrite)) {
        *detail = m_port.errorString();
        return serialOpenProblem(m_port.error(), device);
    }
    m_port.clear();
    m_descriptor = int(m_port.handle());
    m_baud = baud;
    m_wakeCount = 1; // QSerialPort leaves the line returning at once with what it holds
    return PortProblem::None;
}

PortProblem Master::connectNetwork(QString *detail)
{
    const Connection connection = connectTcp(*m_network, m_settings.timeoutMs);
    if (connection.problem != ConnectProblem::None) {
        *detail = connection.problem == ConnectProblem::TimedOut ? QStringLiteral("%1 ms").arg(m_settings.timeoutMs)
                                                                 : connection.detail;
        return problemOf(connection.problem);
    }
    m_descriptor = connection.descriptor;
    m_wakeCount = 1; // a new socket wakes a read for every arrival
    m_mbap.clear();
    m_lastRequest.clear();
    // The handshake is one round trip: the share of every answer's time that is the network's.
    trace(QStringLiteral("connected to %1 in %2 ms (one round trip on the network)")
              .arg(m_network->text(), milliseconds(connection.handshakeNs)));
    return PortProblem::None;
}

void Master::closeSocket()
{
    if (m_network && m_descriptor >= 0)
        ::close(m_descriptor);
    if (m_network)
        m_descriptor = -1;
}

void Master::reconnect(const QString &why)
{
    trace(QStringLiteral("%1; connecting again").arg(why));
    closeSocket();
    QString detail;
    const PortProblem problem = connectNetwork(&detail);
    if (problem == PortProblem::None)
        return;
    m_lineLost = true;
    m_lostText = QStringLiteral("%1, and connecting again failed: %2").arg(why, portProblemText(problem, detail));
}

QString Master::lostText() const
{
    if (!m_network)
        return QStringLiteral("went away (an adapter unplugged?)");
    return m_lostText.isEmpty() ? QStringLiteral("connection closed by the gateway") : m_lostText;
}

bool Master::setBaud(int baud)
{
    if (m_network) {
        m_baud = baud; // the device server's or the gateway's rate is set there, not here
        m_lastRequest.clear();
        return true;
    }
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
    // Tried again when the sensor gave no usable answer, as the logger's backoff counts it: a refusal
    // is the sensor's considered answer and would come again; a gateway's 0B only says the sensor
    // did not answer this time.
    for (int retry = 1; retry <= m_settings.retries && fieldlog::countsAsFailure(result) && !m_lineLost; ++retry) {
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
    if (m_lineLost)
        return {};
    m_lateAnswers = 0;
    if (m_settings.verbose)
        trace(QStringLiteral("tx %1").arg(hexText(request)));
    const qint64 deadline = now() + qint64(m_settings.timeoutMs) * 1000000;
    const QByteArray wire = wireBytes(request);
    if (m_settings.verbose && throughGateway())
        trace(QStringLiteral("net tx %1").arg(hexText(wire)));
    writeAll(wire, deadline);
    // The response time starts when the last bit has left, not when the driver took the bytes; it
    // is shown only in the trace, and a logger's poll is spared the wait. A socket's bytes are on
    // their way once written.
    if (m_settings.verbose && !m_network)
        ::tcdrain(m_descriptor);
    const qint64 writtenAt = now();
    m_lastRequest = request;
    m_lastWrittenAt = writtenAt;

    const qint64 answerDeadline = writtenAt + qint64(m_settings.timeoutMs) * 1000000;
    m_arrivals.clear();
    modbus::Classification result; // nothing yet
    const int answerLength = modbus::expectedAnswerLength(request);
    // A gateway's answers are counted in ADUs, not in the frame's bytes: every arrival wakes.
    const bool countBytes = !throughGateway();
    qsizetype received = 0;
    while (wholeTimeout || !modbus::decidedByWholeFrame(result.outcome)) {
        setWakeCount(wholeTimeout || !countBytes ? 1 : wakeCountFor(received, answerLength));
        QByteArray chunk = readChunk(answerDeadline);
        if (chunk.isEmpty())
            break;
        const qsizetype arrivalsBefore = m_arrivals.size();
        if (!countBytes) {
            if (!takeAdus(chunk, true))
                break;
        } else {
            // What each segment carried, as it comes: a device server's way of cutting an answer,
            // and where a connection that closed mid-answer left it.
            if (m_settings.verbose && m_network)
                trace(QStringLiteral("net rx %1").arg(hexText(chunk)));
            received += chunk.size();
            m_arrivals.append({std::move(chunk), now()});
        }
        if (m_arrivals.size() != arrivalsBefore)
            result = modbus::classify(request, writtenAt, m_arrivals);
    }
    // Bytes the line held back below the wake-up count: a short answer, read as the wait ends.
    if (countBytes && !modbus::decidedByWholeFrame(result.outcome) && !m_lineLost) {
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
        trace(QStringLiteral("rx %1 [%2%3]").arg(bytes.isEmpty() ? QStringLiteral("-") : hexText(bytes),
                                                 outcomeName(result), time));
    }
    return result;
}

QByteArray Master::wireBytes(const QByteArray &request)
{
    if (!throughGateway())
        return request;
    // Zero is skipped so that a gateway's answer with a cleared identifier never matches.
    if (++m_transactionId == 0)
        m_transactionId = 1;
    return modbus::mbapFromRtu(request, m_transactionId).value_or(QByteArray());
}

bool Master::takeAdus(const QByteArray &bytes, bool transactionOpen)
{
    modbus::Classification lateOutcome;
    lateOutcome.outcome = modbus::Outcome::Late;
    m_mbap.append(bytes);
    while (const std::optional<modbus::MbapAdu> adu = m_mbap.next()) {
        if (transactionOpen && adu->transactionId == m_transactionId) {
            if (m_settings.verbose)
                trace(QStringLiteral("net rx %1").arg(hexText(adu->wire)));
            m_arrivals.append({adu->rtuFrame, now()});
            continue;
        }
        // Another identifier answers another request: most often the one before, whose answer the
        // gateway sent after its timeout had passed. Bytes that belong to a closed transaction are
        // what the classifier calls late, so it is counted as such and never taken for this
        // request's answer, however well it would fit.
        if (transactionOpen)
            ++m_lateAnswers;
        if (m_settings.verbose)
            trace(QStringLiteral("net rx %1 [%2: transaction %3%4]")
                      .arg(hexText(adu->wire), outcomeName(lateOutcome))
                      .arg(adu->transactionId)
                      .arg(transactionOpen ? QStringLiteral(", not %1").arg(m_transactionId) : QString()));
    }
    if (!m_mbap.broken())
        return true;
    // Past bytes that are not an ADU the stream cannot be cut again: only a new connection is sure
    // to start at an ADU's first byte.
    reconnect(QStringLiteral("the gateway's bytes lost their Modbus TCP framing (%1)").arg(hexText(bytes)));
    return false;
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
        // A socket the peer has closed would raise SIGPIPE on write; send() can be told not to.
        const ssize_t written =
            m_network ? ::send(m_descriptor, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL)
                      : ::write(m_descriptor, bytes.constData() + done, size_t(bytes.size() - done));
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

QByteArray Master::readWaiting(bool *closed)
{
    // The descriptor does not block, and a read that may not wait returns what the line holds
    // whatever the wake-up count.
    QByteArray bytes;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(m_descriptor, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, got);
    if (closed)
        *closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
    return bytes;
}

void Master::setWakeCount(int count)
{
    if (count == m_wakeCount)
        return;
    if (m_network) {
        // A socket's low-water mark does for it what VMIN does for a terminal, poll() included; a
        // read that may not wait still returns what is there.
        if (::setsockopt(m_descriptor, SOL_SOCKET, SO_RCVLOWAT, &count, sizeof count) == 0)
            m_wakeCount = count;
        return;
    }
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
    bool closed = false;
    const QByteArray late = readWaiting(&closed);
    // A gateway's are cut into ADUs all the same, so that the stream stays in step; bytes that
    // broke it have had the connection made again already.
    if (throughGateway() && !late.isEmpty() && !takeAdus(late, false))
        return;
    if (m_network && closed && !m_lineLost) {
        reconnect(QStringLiteral("connection closed by the gateway while idle"));
        return;
    }
    if (late.isEmpty() || !m_settings.verbose || m_lastRequest.isEmpty() || throughGateway())
        return;
    const modbus::Classification result = modbus::classifyLate(m_lastRequest, m_lastWrittenAt, {{late, now()}});
    trace(QStringLiteral("rx %1 [%2]").arg(hexText(late), outcomeName(result)));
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
