#include "stopsignal.h"

#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace cli::stopsignal {
namespace {

volatile std::sig_atomic_t stopRequested = 0;
// When the first stop came, on the monotonic clock; 0 before. Only the handler writes it.
std::atomic<long long> firstStopMs{0};
// Lock-free atomics are safe in a handler, and exchange() loses no signal between a look and a reset.
std::atomic<bool> reloadRequested{false};
std::atomic<bool> summaryRequested{false};
int wakePipe[2] = {-1, -1};

// clock_gettime is async-signal-safe; the handler needs the time of day no more than that.
long long nowMs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void onSignal(int signo)
{
    const int savedErrno = errno;
    const long long now = nowMs();
    long long first = 0;
    // timeout(1), systemd and many wrappers signal the program and then its process group: the
    // signals that come within the grace period are that one request. One after it is a person
    // whose program is stuck, and ends it as an uncaught signal would.
    if (!firstStopMs.compare_exchange_strong(first, now) && now - first >= StopGraceMs) {
        ::signal(signo, SIG_DFL);
        ::raise(signo);
    }
    stopRequested = 1;
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wakePipe[1], &byte, 1);
    }
    errno = savedErrno;
}

void onReloadOrSummary(int signo)
{
    (signo == SIGHUP ? reloadRequested : summaryRequested).store(true);
}

// SA_RESTART: a read or write the signal lands in goes on instead of failing with EINTR.
void catchSignals(void (*handler)(int), std::initializer_list<int> signalNumbers)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : signalNumbers)
        ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

void install()
{
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    catchSignals(onSignal, {SIGINT, SIGTERM});
}

bool requested()
{
    return stopRequested != 0;
}

int wakeDescriptor()
{
    return wakePipe[0];
}

bool sleep(int ms)
{
    if (requested())
        return false;
    if (ms <= 0)
        return true;
    // Another signal may cut poll short with EINTR: wait out what is left of the time.
    const qint64 end = nowMs() + ms;
    for (qint64 left = ms; left > 0 && !requested(); left = end - nowMs()) {
        pollfd wake = {wakePipe[0], POLLIN, 0};
        ::poll(&wake, wakePipe[0] >= 0 ? 1 : 0, int(left));
    }
    return !requested();
}

void installReloadAndSummary()
{
    catchSignals(onReloadOrSummary, {SIGHUP, SIGUSR1});
}

bool takeReload()
{
    return reloadRequested.exchange(false);
}

bool takeSummary()
{
    return summaryRequested.exchange(false);
}

} // namespace cli::stopsignal
