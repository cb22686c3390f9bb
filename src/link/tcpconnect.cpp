#include "tcpconnect.h"

#include <QElapsedTimer>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

OpenFailure failureOf(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return OpenFailure::ConnectionRefused;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
        return OpenFailure::HostUnreachable;
    case ETIMEDOUT:
        return OpenFailure::NoConnection;
    default:
        return OpenFailure::Other;
    }
}

// When a name resolves to several addresses and none takes the connection, the one that got
// furthest says most: a refusal proves the host is there, a timeout that something swallowed the
// attempt, an unreachable host that the network itself is the problem.
int reach(OpenFailure failure)
{
    switch (failure) {
    case OpenFailure::ConnectionRefused:
        return 3;
    case OpenFailure::NoConnection:
        return 2;
    case OpenFailure::HostUnreachable:
        return 1;
    default:
        return 0;
    }
}

// One attempt at one resolved address; the descriptor is closed unless it is handed back.
Connection attempt(const addrinfo &target, qint64 deadlineMs, const QElapsedTimer &clock, int stopDescriptor)
{
    Connection result;
    const int socket =
        ::socket(target.ai_family, target.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, target.ai_protocol);
    if (socket < 0) {
        result.failure = OpenFailure::Other;
        result.detail = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    // A request is one small write and waits for its answer: Nagle's algorithm would hold the next
    // one back until the previous segment is acknowledged.
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    const qint64 startedNs = clock.nsecsElapsed();
    int error = 0;
    if (::connect(socket, target.ai_addr, target.ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            error = ETIMEDOUT;
            for (;;) {
                const qint64 leftMs = deadlineMs - clock.elapsed();
                if (leftMs <= 0)
                    break;
                pollfd waiting[2] = {{socket, POLLOUT, 0}, {stopDescriptor, POLLIN, 0}};
                const int ready = ::poll(waiting, stopDescriptor >= 0 ? 2 : 1, int(qMin<qint64>(leftMs, INT_MAX)));
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready > 0 && waiting[1].revents) {
                    error = ECANCELED; // a stop: nobody waits for the connection any more
                    break;
                }
                if (ready > 0) {
                    socklen_t length = sizeof error;
                    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                        error = errno;
                }
                break;
            }
        }
    }
    if (error != 0) {
        ::close(socket);
        result.failure = failureOf(error);
        result.detail = QString::fromLocal8Bit(std::strerror(error));
        return result;
    }
    result.descriptor = socket;
    result.handshakeNs = clock.nsecsElapsed() - startedNs;
    return result;
}

} // namespace

Connection connectTcp(const NetworkAddress &address, int timeoutMs, int stopDescriptor)
{
    QElapsedTimer clock;
    clock.start();
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // No IPv6 tries on a machine without an IPv6 address: they would only fail as unreachable.
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    // The resolver has no timeout of its own; a name in /etc/hosts or an address does not wait.
    const int resolved = ::getaddrinfo(address.host.toUtf8().constData(),
                                       QByteArray::number(address.port).constData(), &hints, &found);
    if (resolved != 0) {
        Connection result;
        result.failure = resolved == EAI_NONAME || resolved == EAI_AGAIN || resolved == EAI_FAIL
#ifdef EAI_NODATA
                                 || resolved == EAI_NODATA
#endif
                             ? OpenFailure::HostNotFound
                             : OpenFailure::Other;
        result.detail =
            QString::fromLocal8Bit(resolved == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(resolved));
        return result;
    }
    Connection best;
    best.failure = OpenFailure::Other;
    best.detail = QStringLiteral("no address to connect to");
    for (const addrinfo *target = found; target; target = target->ai_next) {
        Connection tried = attempt(*target, timeoutMs, clock, stopDescriptor);
        if (tried.failure == OpenFailure::None) {
            best = tried;
            break;
        }
        if (target == found || reach(tried.failure) > reach(best.failure))
            best = tried;
        if (clock.elapsed() >= timeoutMs)
            break;
    }
    ::freeaddrinfo(found);
    if (best.failure == OpenFailure::NoConnection)
        best.detail = QStringLiteral("%1 ms").arg(timeoutMs);
    return best;
}

