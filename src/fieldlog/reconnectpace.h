// How long a bus waits before it makes a lost connection again: 5 s, then twice as long each time
// the connection is lost again without a sound answer in between, up to a minute. A peer that
// takes every connection and drops it is then tried a few times a minute, not in a loop.
#pragma once

#include <QtGlobal>

namespace fieldlog {

class ReconnectPace
{
public:
    static constexpr int FirstSeconds = 5;
    static constexpr int MaxSeconds = 60;

    // A sound answer came over the connection: the next loss waits FirstSeconds again.
    void answered() { m_answered = true; }
    // The connection was lost: the wait before the next one, in nanoseconds.
    qint64 lost()
    {
        constexpr qint64 NsPerSecond = 1000000000;
        m_waitNs = m_answered || m_waitNs == 0 ? FirstSeconds * NsPerSecond
                                               : qMin(2 * m_waitNs, MaxSeconds * NsPerSecond);
        m_answered = false;
        return m_waitNs;
    }

private:
    qint64 m_waitNs = 0;
    bool m_answered = false;
};

} // namespace fieldlog
