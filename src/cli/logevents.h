// What the field logger's bus threads hand to its main thread: each poll, the end of each sweep and
// what a technician should hear of (a port missing, a sensor left alone, a sensor back). One queue,
// so that the outputs are only ever called from the main thread.
#pragma once

#include "fieldreading.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace cli {

struct LogEvent
{
    enum class Kind {
        Reading,    // reading holds a poll
        SweepDone,  // bus finished a sweep
        Message,    // text for standard error
        BackingOff, // bus/address failed three times in a row; text says so
        Returned,   // bus/address answers again; text says so
    };
    Kind kind = Kind::Message;
    fieldlog::FieldReading reading;
    QString bus;
    int address = 0;
    QString text;
};

class LogQueue
{
public:
    void push(LogEvent event)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(std::move(event));
        }
        m_ready.notify_one();
    }

    // What has come, waiting up to wait for the first event.
    std::deque<LogEvent> takeAll(std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait_for(lock, wait, [this] { return !m_events.empty(); });
        std::deque<LogEvent> taken;
        taken.swap(m_events);
        return taken;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<LogEvent> m_events;
};

} // namespace cli
