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
// Lock-free atomics are safe in a handler, and exchange() loses no signal between a look and a reset.
std::atomic<bool> reloadRequested{false};
std::atomic<bool> summaryRequested{false};
int wakePipe[2] = {-1, -1};

void onSignal(int signo)
{
    const int savedErrno = errno;
    stopRequested = 1;
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wakePipe[1], &byte, 1);
    }
    // The next one is not caught: a second Ctrl-C ends a program stuck in a long timeout.
    std::signal(signo, SIG_DFL);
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

qint64 monotonicMs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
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
    const qint64 end = monotonicMs() + ms;
    for (qint64 left = ms; left > 0 && !requested(); left = end - monotonicMs()) {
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
