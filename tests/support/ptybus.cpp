/*
 * Copies bytes between pseudo-terminals from one background thread. start() opens the ptys and the
 * wake pipe before it starts that thread, so relay() works on descriptors that stay fixed until it
 * is joined. relay() waits for readable masters and hands each to carry(), which logs the bytes
 * and passes them on. The logs change while tests may read them, hence the mutex.
 */
#include "ptybus.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Whatever the pty cannot take now is lost, as on a wire nobody listens to.
void writeSome(int fd, const QByteArray &bytes)
{
    // A short write goes on from done. The masters are non-blocking, so a full pty gives an error
    // instead of stalling the relay for the other ends.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written <= 0)
            return;
        done += written;
    }
}

} // namespace

PtyBus::~PtyBus()
{
    // poll() has no timeout, so a byte in the pipe wakes it. The join comes before the closing
    // because the thread still uses the descriptors; after a failed start() there is no thread to
    // join.
    if (m_thread.joinable()) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::write(m_wake[1], &byte, 1);
        m_thread.join();
    }
    for (Pty &pty : m_ends) {
        if (pty.slave >= 0)
            ::close(pty.slave);
        if (pty.master >= 0)
            ::close(pty.master);
    }
    for (const int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

bool PtyBus::start(QString *error)
{
    for (Pty &pty : m_ends) {
        pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0) {
            *error = systemError("posix_openpt");
            return false;
        }
        char name[128] = {};
        if (::ptsname_r(pty.master, name, sizeof name) != 0) {
            *error = systemError("ptsname_r");
            return false;
        }
        pty.path = QString::fromLocal8Bit(name);
        pty.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw = {};
        if (pty.slave < 0 || ::tcgetattr(pty.slave, &raw) != 0) {
            *error = systemError("open the pty");
            return false;
        }
        ::cfmakeraw(&raw);
        ::tcsetattr(pty.slave, TCSANOW, &raw);
    }
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        *error = systemError("pipe2");
        return false;
    }
    m_thread = std::thread([this] { relay(); });
    return true;
}

QString PtyBus::device(End end) const
{
    return m_ends[std::size_t(end)].path;
}

QByteArray PtyBus::writtenBy(End end) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ends[std::size_t(end)].written;
}

void PtyBus::relay()
{
    for (;;) {
        // Slots 0 to 2 match the indexes of m_ends; slot 3 is the wake pipe.
        std::array<pollfd, 4> fds{};
        for (std::size_t end = 0; end < m_ends.size(); ++end)
            fds[end] = {m_ends[end].master, POLLIN, 0};
        fds[3] = {m_wake[0], POLLIN, 0};
        // After an interrupting signal the zeroed revents select nothing, and the loop polls
        // again.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        if (fds[3].revents)
            return;
        for (std::size_t end = 0; end < m_ends.size(); ++end)
            if (fds[end].revents & POLLIN)
                carry(end);
    }
}

void PtyBus::carry(std::size_t from)
{
    char buffer[4096];
    const ssize_t got = ::read(m_ends[from].master, buffer, sizeof buffer);
    if (got <= 0)
        return;
    const QByteArray bytes(buffer, int(got));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Logged before it is passed on, so a test that has received these bytes finds them in
        // writtenBy().
        m_ends[from].written += bytes;
    }
    // The listener's bytes would be a fault: they are kept, and go nowhere.
    if (from == std::size_t(End::Listener))
        return;
    for (std::size_t to = 0; to < m_ends.size(); ++to)
        if (to != from)
            writeSome(m_ends[to].master, bytes);
}
