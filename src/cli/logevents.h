// What the field logger's bus threads hand to its main thread: each poll, the end of each sweep and
// what a technician should hear of (a port missing, a sensor left alone, a sensor back). One queue,
// so that the outputs are only ever called from the main thread.
#pragma once

#include "fieldreading.h"

#include <QString>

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

// The bus threads add to it without waking the main thread, which takes what has come a few times
// a second: at a poll every 25 ms, a wake-up per reading cost the logger about as much processor
// time as the poll itself. Every row is still written, and flushed, on its own.
class LogQueue
{
public:
    void push(LogEvent event)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(event));
    }

    std::deque<LogEvent> takeAll()
    {
        std::deque<LogEvent> taken;
        const std::lock_guard<std::mutex> lock(m_mutex);
        taken.swap(m_events);
        return taken;
    }

private:
    std::mutex m_mutex;
    std::deque<LogEvent> m_events;
};

} // namespace cli
