// The clock the line monitor times transactions by: monotonic nanoseconds for durations, and the
// wall-clock time at which that count was read, so rows can show the time of day. Tests set both.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QtGlobal>

class LineClock
{
public:
    virtual ~LineClock() = default;
    virtual qint64 nowNs() const = 0;
    virtual QDateTime wallNow() const = 0;
};

// QElapsedTimer's monotonic clock where the platform has one (every platform we build for).
class ElapsedLineClock : public LineClock
{
public:
    ElapsedLineClock() { m_timer.start(); }
    qint64 nowNs() const override { return m_timer.nsecsElapsed(); }
    QDateTime wallNow() const override { return QDateTime::currentDateTime(); }

private:
    QElapsedTimer m_timer;
};
