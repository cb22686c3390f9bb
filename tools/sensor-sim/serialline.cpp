/*
 * Carries bytes between a non-blocking terminal descriptor and Qt signals. Outgoing data waits as
 * urgent bytes, queued pieces or paced answers until pump() moves a portion into m_pending, which
 * flushPending() writes. A send, the pause timer, a writable descriptor or the wire timer sets
 * pump() going again. Pacing has to be set before open(), which creates the wire timer only for a
 * paced line. A failed read or write closes the line and then emits lost().
 */
#include "serialline.h"

#include "ttyspeed.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace sim {

namespace {

struct BaudEntry
{
    int baud;
    speed_t speed;
};

// 14400 has no termios constant (B0 here): the kernel is given it as a rate of its own.
constexpr speed_t NoConstant = B0;
constexpr BaudEntry baudTable[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},    {14400, NoConstant},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

// Succeeds for 14400 too, with NoConstant as the speed, so a caller that applies the speed must
// test for that. An unknown rate leaves *speed unset.
bool speedFor(int baud, speed_t *speed)
{
    for (const BaudEntry &entry : baudTable) {
        if (entry.baud == baud) {
            *speed = entry.speed;
            return true;
        }
    }
    return false;
}

// Reads errno, so it has to run before another call can change it; open() therefore builds its
// message before closing the descriptor.
QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

SerialLine::SerialLine(QObject *parent) : QObject(parent)
{
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &SerialLine::pump);
}

SerialLine::~SerialLine()
{
    close();
}

bool SerialLine::isSupportedBaud(int baud)
{
    speed_t unused;
    return speedFor(baud, &unused);
}

// Adding baud - 1 before the division rounds up: 9600 baud gives 1145834 ns, not 1145833. The rate
// must be above zero.
qint64 SerialLine::characterNs(int baud)
{
    constexpr qint64 BitsPerCharacter = 11;
    return (BitsPerCharacter * 1000000000 + baud - 1) / baud;
}

// Seven half characters keep the sum in integers. 19200 baud still follows the character rule: (7
// * 572917 + 1) / 2 = 2005210 ns.
qint64 SerialLine::frameGapNs(int baud)
{
    constexpr qint64 FastLineGapNs = 1750000;
    return baud > 19200 ? FastLineGapNs : (7 * characterNs(baud) + 1) / 2;
}

// The wire timer runs on this same clock, so values from here can serve as its absolute deadlines,
// and setting the system time does not shift them.
qint64 SerialLine::monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void SerialLine::setWirePacing(int baud)
{
    m_characterNs = baud > 0 ? characterNs(baud) : 0;
}

// The descriptor stays local until the terminal is set up, so the failures before that close it
// themselves and leave m_fd at -1.
bool SerialLine::open(const QString &path, int baud, QString *error)
{
    speed_t speed;
    if (!speedFor(baud, &speed)) {
        *error = QStringLiteral("unsupported baud rate %1").arg(baud);
        return false;
    }

    const QByteArray nativePath = QFile::encodeName(path);
    // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps reads
    // and writes from stalling the event loop.
    const int fd = ::open(nativePath.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = systemError("open");
        return false;
    }

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        *error = systemError("tcgetattr");
        ::close(fd);
        return false;
    }
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines and CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS8;
    // VMIN 1 makes a read of 0 bytes mean end of line (hangup) rather than "no data yet".
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    // NoConstant is B0, which as an output speed means "hang up", so it must not reach
    // cfsetospeed().
    if (speed != NoConstant) {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    }
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        *error = systemError("tcsetattr");
        ::close(fd);
        return false;
    }
    if (speed == NoConstant && !setCustomSpeed(fd, baud)) {
        *error = systemError("TCSETS2");
        ::close(fd);
        return false;
    }
    ::tcflush(fd, TCIOFLUSH);

    m_fd = fd;
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &SerialLine::readAvailable);
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // An idle line is writable nearly all the time, so this notifier stays off until a write finds
    // the kernel's buffer full.
    m_writeNotifier->setEnabled(false);
    // The leftover bytes go first, since pump() does nothing while m_pending holds any.
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] {
        flushPending();
        pump();
    });
    if (m_characterNs > 0) {
        m_wireTimerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_wireTimerFd < 0) {
            *error = systemError("timerfd_create");
            // m_fd and the notifiers are already in place here, so the full close() is needed.
            close();
            return false;
        }
        m_wireNotifier = new QSocketNotifier(m_wireTimerFd, QSocketNotifier::Read, this);
        connect(m_wireNotifier, &QSocketNotifier::activated, this, [this] {
            quint64 expirations;
            // Reading the count makes the timerfd unreadable again; otherwise the notifier would
            // keep firing. The count itself is not needed, as pumpPaced() compares due times with
            // the clock.
            [[maybe_unused]] const ssize_t ignored = ::read(m_wireTimerFd, &expirations, sizeof expirations);
            pump();
        });
    }
    return true;
}

// Can be called repeatedly or on a line that was not opened. Unsent bytes are discarded, while the
// pacing and the drained() setting stay for the next open().
void SerialLine::close()
{
    // close() can run inside a notifier's own activated() signal, so the notifiers
    // are switched off now and deleted later.
    for (QSocketNotifier *notifier : {m_readNotifier, m_writeNotifier, m_wireNotifier}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    m_wireNotifier = nullptr;
    if (m_wireTimerFd >= 0) {
        ::close(m_wireTimerFd);
        m_wireTimerFd = -1;
    }
    m_paced.clear();
    m_lineFreeNs = 0;
    m_pause.stop();
    m_queue.clear();
    m_urgent.clear();
    m_pending.clear();
    m_pendingCompletes.clear();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void SerialLine::send(const QList<OutgoingPiece> &pieces, qint64 notBeforeNs)
{
    if (pieces.isEmpty())
        return;
    if (m_characterNs > 0) {
        // A byte is handed over when its last bit would be in: one character after the one before.
        PacedAnswer answer;
        // The start is the latest of the caller's limit, the end of the previous answer and now.
        // At 9600 baud, three bytes without a wait fall due 1145834, 2291668 and 3437502 ns after
        // it.
        qint64 at = qMax(qMax(notBeforeNs, m_lineFreeNs), monotonicNs());
        for (const OutgoingPiece &piece : pieces) {
            at += qint64(piece.waitBeforeMs) * 1000000;
            for (qsizetype i = 0; i < piece.bytes.size(); ++i) {
                at += m_characterNs;
                answer.dueNs.append(at);
            }
            answer.bytes += piece.bytes;
        }
        // pumpPaced() looks up the due time of the next byte, so an answer without bytes must not
        // enter the list.
        if (answer.bytes.isEmpty())
            return;
        m_lineFreeNs = at;
        m_paced.append(answer);
        pump();
        return;
    }
    // The first piece carries the whole answer for transmitting() and the last one for drained();
    // a single piece carries both.
    QByteArray whole;
    for (const OutgoingPiece &piece : pieces)
        whole += piece.bytes;
    for (qsizetype i = 0; i < pieces.size(); ++i)
        m_queue.append({pieces.at(i), i == 0 ? whole : QByteArray(),
                        i == pieces.size() - 1 ? whole : QByteArray(), false});
    pump();
}

void SerialLine::sendNow(const QByteArray &bytes)
{
    m_urgent += bytes;
    pump();
}

void SerialLine::readAvailable()
{
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            emit received(QByteArray(buffer, static_cast<qsizetype>(n)));
            if (m_fd < 0)
                return; // a slot closed the line
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // A hung-up tty reports readable for ever; staying subscribed would spin.
        fail(n == 0 ? QStringLiteral("device hung up") : systemError("read"));
        return;
    }
}

// Loops until bytes are stuck in m_pending, nothing may go yet or the line is closed. Urgent bytes
// are looked at first on each round, so they can slip in between two pieces of an answer.
void SerialLine::pump()
{
    while (m_fd >= 0 && m_pending.isEmpty()) {
        if (!m_urgent.isEmpty()) {
            m_pending = std::exchange(m_urgent, QByteArray());
            flushPending();
            continue;
        }
        if (m_characterNs > 0) {
            if (!pumpPaced())
                return;
            continue;
        }
        if (m_pause.isActive() || m_queue.isEmpty())
            return;
        QueuedPiece &next = m_queue.first();
        if (!next.waited && next.piece.waitBeforeMs > 0) {
            // The piece stays at the head of the queue during its pause. The flag lets it pass
            // when the timer calls pump() again, instead of starting the same pause once more.
            next.waited = true;
            m_pause.start(next.piece.waitBeforeMs);
            return;
        }
        // Taken out before the signal, so a slot that changes the queue cannot disturb this piece.
        const QueuedPiece piece = m_queue.takeFirst();
        if (!piece.announce.isEmpty())
            emit transmitting(piece.announce);
        m_pending = piece.piece.bytes;
        m_pendingCompletes = piece.completes;
        flushPending();
    }
}

// Hands over the bytes of the oldest paced answer that are due; false when none are (the timer
// then wakes the line when the next one is).
bool SerialLine::pumpPaced()
{
    if (m_paced.isEmpty())
        return false;
    PacedAnswer &answer = m_paced.first();
    const qint64 now = monotonicNs();
    qsizetype due = 0;
    // Due times rise along the answer, so the count stops at the first byte still to come. After a
    // late wake-up several bytes may be due, and they go out together.
    while (answer.written + due < answer.bytes.size() && answer.dueNs.at(answer.written + due) <= now)
        ++due;
    if (due == 0) {
        armWireTimer(answer.dueNs.at(answer.written));
        return false;
    }
    if (answer.written == 0)
        emit transmitting(answer.bytes);
    m_pending = answer.bytes.mid(answer.written, due);
    answer.written += due;
    if (answer.written == answer.bytes.size()) {
        // Copied before removeFirst(), which destroys the entry that answer refers to.
        m_pendingCompletes = answer.bytes;
        m_paced.removeFirst();
    }
    flushPending();
    return true;
}

// Fires once per call, and at once if the moment has passed. 2500000000 ns is split into 2 s and
// 500000000 ns.
void SerialLine::armWireTimer(qint64 atNs)
{
    itimerspec when{};
    when.it_value.tv_sec = time_t(atNs / 1000000000);
    when.it_value.tv_nsec = long(atNs % 1000000000);
    ::timerfd_settime(m_wireTimerFd, TFD_TIMER_ABSTIME, &when, nullptr);
}

void SerialLine::flushPending()
{
    while (m_fd >= 0 && !m_pending.isEmpty()) {
        const ssize_t n = ::write(m_fd, m_pending.constData(), static_cast<size_t>(m_pending.size()));
        if (n > 0) {
            // A write may take just part of the bytes; the rest keeps its place at the front.
            m_pending.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The kernel's buffer is full: the rest waits in m_pending, which holds pump() back
            // until the notifier reports room.
            m_writeNotifier->setEnabled(true);
            return;
        }
        fail(systemError("write"));
        return;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    if (m_fd >= 0 && !m_pendingCompletes.isEmpty())
        answerWritten();
}

// Reached once the kernel has accepted the answer's last byte, which does not yet mean that it has
// left.
void SerialLine::answerWritten()
{
    const QByteArray whole = m_pendingCompletes;
    // Cleared even when no report is wanted, or later urgent bytes would be taken for the end of
    // this answer.
    m_pendingCompletes.clear();
    if (!m_reportDrained)
        return;
    // Blocks the event loop until the output has drained; a signal merely restarts the wait.
    while (::tcdrain(m_fd) != 0 && errno == EINTR) {
    }
    emit drained(whole, monotonicNs());
}

void SerialLine::fail(const QString &reason)
{
    // Closing first means that a slot on lost() finds the line already shut.
    close();
    emit lost(reason);
}

} // namespace sim
