/*
 * Talks to a serial device through plain file descriptors and computes the Modbus checksum for
 * hand-made frames. A RawPort must be opened before it is written or read, and its destructor
 * closes the descriptor. The descriptor is non-blocking, so write and read wait in poll and keep
 * their own time.
 */
#include "rawport.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

quint16 testCrc16(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (const char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            const bool lsb = crc & 1;
            crc >>= 1;
            if (lsb)
                crc ^= 0xA001;
        }
    }
    return crc;
}

QByteArray withCrc(QByteArray frame)
{
    const quint16 crc = testCrc16(frame);
    // The low byte goes first: for 01 03 00 00 00 02 the CRC is 0x0BC4, so C4 0B is appended.
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

QByteArray fromHex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

RawPort::~RawPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RawPort::open(const QString &path, QString *error)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        *error = QStringLiteral("open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Raw mode turns off echo and line editing, which would otherwise alter binary frames or send
    // them back.
    termios tio{};
    if (::tcgetattr(m_fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        ::tcsetattr(m_fd, TCSANOW, &tio);
    }
    return true;
}

bool RawPort::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            // A write may take only part of the frame, so the loop goes on from the first unsent
            // byte.
            done += n;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd pfd{m_fd, POLLOUT, 0};
            ::poll(&pfd, 1, 1000);
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

QByteArray RawPort::read(int count, int timeoutMs)
{
    QByteArray result;
    const QDeadlineTimer deadline(timeoutMs);
    while (result.size() < count) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            break;
        // A poll that brings nothing returns to the deadline check, so a timeout yields the bytes
        // gathered so far.
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(remaining)) <= 0)
            continue;
        char buffer[256];
        const ssize_t n =
            ::read(m_fd, buffer, qMin<size_t>(sizeof buffer, static_cast<size_t>(count - result.size())));
        if (n > 0)
            result.append(buffer, n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return result;
}

QByteArray RawPort::collectFor(int quietMs)
{
    // The count of 65536 is far above any test frame, so normally the time limit ends the read.
    return read(1 << 16, quietMs);
}
