#include "blockingline.h"

#include "serialportlink.h"
#include "sensorline.h"
#include "tcpconnect.h"

#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

BlockingLine::BlockingLine()
{
    m_clock.start();
}

BlockingLine::~BlockingLine()
{
    close();
}

OpenFailure BlockingLine::openSerial(const QString &device, int baud, QString *detail)
{
    close();
    if (!QFileInfo::exists(device)) {
        *detail = QStringLiteral("no such device");
        return OpenFailure::NotFound;
    }
    setUpSensorLine(m_port, device, baud);
    if (!m_port.open(QIODevice::ReadWrite)) {
        *detail = m_port.errorString();
        const OpenFailure failure = serialOpenFailure(m_port.error(), device);
        m_port.clearError();
        return failure;
    }
    m_port.clear();
    m_descriptor = int(m_port.handle());
    m_socket = false;
    m_wakeCount = 1; // QSerialPort leaves the line returning at once with what it holds
    m_terminal.reset();
    return OpenFailure::None;
}

OpenFailure BlockingLine::connectTcp(const NetworkAddress &address, int timeoutMs, QString *detail,
                                     qint64 *handshakeNs)
{
    close();
    const Connection connection = ::connectTcp(address, timeoutMs, m_stopDescriptor);
    if (connection.failure != OpenFailure::None) {
        *detail = connection.detail;
        return connection.failure;
    }
    m_descriptor = connection.descriptor;
    m_socket = true;
    m_wakeCount = 1; // a new socket wakes a read for every arrival
    *handshakeNs = connection.handshakeNs;
    return OpenFailure::None;
}

void BlockingLine::close()
{
    if (m_socket && m_descriptor >= 0)
        ::close(m_descriptor);
    if (m_port.isOpen())
        m_port.close();
    m_descriptor = -1;
    m_socket = false;
}

bool BlockingLine::setBaud(int baud)
{
    if (m_socket)
        return true; // the device server's or the gateway's rate is set there, not here
    if (!m_port.setBaudRate(baud))
        return false;
    m_wakeCount = 0; // QSerialPort wrote back its own copy of the line's settings
    m_terminal.reset();
    m_port.clear();
    return true;
}

BlockingLine::Wait BlockingLine::waitFor(short events, qint64 deadline, bool watchStop)
{
    const bool stoppable = watchStop && m_stopDescriptor >= 0;
    for (;;) {
        const qint64 leftMs = (deadline - now() + 999999) / 1000000;
        if (leftMs <= 0)
            return Wait::TimedOut;
        pollfd waiting[2] = {{m_descriptor, events, 0}, {m_stopDescriptor, POLLIN, 0}};
        const int ready = ::poll(waiting, stoppable ? 2 : 1, int(qMin<qint64>(leftMs, INT_MAX)));
        if (ready > 0) {
            if (stoppable && waiting[1].revents)
                return Wait::Stopped;
            return waiting[0].revents & events ? Wait::Ready : Wait::Lost;
        }
        if (ready == 0)
            return Wait::TimedOut;
        if (errno != EINTR)
            return Wait::Lost;
    }
}

BlockingLine::Wait BlockingLine::writeAll(const QByteArray &bytes, qint64 deadline)
{
    for (qsizetype done = 0; done < bytes.size();) {
        // A socket the peer has closed would raise SIGPIPE on write; send() can be told not to.
        const ssize_t written =
            m_socket ? ::send(m_descriptor, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL)
                     : ::write(m_descriptor, bytes.constData() + done, size_t(bytes.size() - done));
        if (written > 0) {
            done += written;
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return Wait::Lost;
        const Wait wait = waitFor(POLLOUT, deadline);
        if (wait != Wait::Ready)
            return wait;
    }
    return Wait::Ready;
}

BlockingLine::Wait BlockingLine::read(qint64 deadline, QByteArray *bytes, bool watchStop)
{
    // The line is set up to return at once with what it holds, possibly nothing: wait first.
    char buffer[ChunkLimit];
    for (;;) {
        const Wait wait = waitFor(POLLIN, deadline, watchStop);
        if (wait != Wait::Ready)
            return wait;
        const ssize_t got = ::read(m_descriptor, buffer, sizeof buffer);
        if (got > 0) {
            *bytes = QByteArray(buffer, got);
            return Wait::Ready;
        }
        // Nothing after the line said bytes were there, or a read error: the device is gone.
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            return Wait::Lost;
    }
}

QByteArray BlockingLine::readWaiting(qsizetype limit, bool *closed)
{
    // The descriptor does not block, and a read that may not wait returns what the line holds
    // whatever the wake-up count.
    QByteArray bytes;
    char buffer[ChunkLimit];
    ssize_t got = -1;
    errno = EAGAIN;
    while (bytes.size() < limit &&
           (got = ::read(m_descriptor, buffer, size_t(qMin<qsizetype>(sizeof buffer, limit - bytes.size())))) > 0)
        bytes.append(buffer, got);
    if (closed)
        *closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
    return bytes;
}

void BlockingLine::discardInput()
{
    if (!m_socket && m_descriptor >= 0)
        ::tcflush(m_descriptor, TCIFLUSH);
}

void BlockingLine::drainOutput()
{
    if (!m_socket && m_descriptor >= 0)
        ::tcdrain(m_descriptor);
}

void BlockingLine::setWakeCount(int count)
{
    if (count == m_wakeCount || m_descriptor < 0)
        return;
    if (m_socket) {
        // A socket's low-water mark does for it what VMIN does for a terminal, poll() included; a
        // read that may not wait still returns what is there.
        if (::setsockopt(m_descriptor, SOL_SOCKET, SO_RCVLOWAT, &count, sizeof count) == 0)
            m_wakeCount = count;
        return;
    }
    // The line's settings are read once and kept: only the wake-up count changes between polls,
    // twice in each, and reading them again every time cost a poll two more system calls.
    if (!m_terminal) {
        m_terminal = std::make_unique<termios>();
        if (::tcgetattr(m_descriptor, m_terminal.get()) != 0) {
            m_terminal.reset();
            m_wakeCount = count; // not a terminal: every arrival wakes whatever is asked
            return;
        }
    }
    m_terminal->c_cc[VMIN] = cc_t(count);
    m_terminal->c_cc[VTIME] = 0;
    if (::tcsetattr(m_descriptor, TCSANOW, m_terminal.get()) == 0)
        m_wakeCount = count;
}
