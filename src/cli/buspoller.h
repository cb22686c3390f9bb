// One bus of the field logger in a thread of its own: opens the port (again and again while it is
// missing), polls the sensors when the bus's schedule says, and hands every result to the logger's
// queue. A bus never waits for another.
#pragma once

#include "logconfig.h"
#include "logevents.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace cli {

class BusPoller
{
public:
    // A missing port is tried again this often.
    static constexpr int ReopenSeconds = 5;

    BusPoller(const fieldlog::BusConfig &bus, LogQueue &queue);
    ~BusPoller();

    void start();
    // Asks the thread to end after the poll in flight; returns at once.
    void stop();
    // Waits until the thread has ended.
    void wait();

private:
    void run();
    // Waits until untilNs on the steady clock; false when a stop came first.
    bool pauseUntil(qint64 untilNs);
    bool stopping() const;
    void message(LogEvent::Kind kind, int address, const QString &text);
    QString sensorName(int address) const;

    fieldlog::BusConfig m_bus;
    LogQueue &m_queue;
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

// Nanoseconds on the steady clock, the schedule's time.
qint64 steadyNs();

} // namespace cli
