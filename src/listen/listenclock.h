// The listener's clock: nanoseconds since the Unix epoch, counted on the monotonic clock from one
// reading of the wall clock, so that the rows carry the time of day while a clock set forward or
// back during a night's listening moves no response time.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>

namespace listening {

class ListenClock
{
public:
    ListenClock() : m_startUnixNs(QDateTime::currentMSecsSinceEpoch() * 1000000) { m_elapsed.start(); }
    qint64 nowNs() const { return m_startUnixNs + m_elapsed.nsecsElapsed(); }

private:
    qint64 m_startUnixNs;
    QElapsedTimer m_elapsed;
};

} // namespace listening
