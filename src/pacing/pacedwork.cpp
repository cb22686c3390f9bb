/*
 * Compares the time since restart() with the interval at each offer, then runs the callback or
 * arms a single-shot timer; neither path calls restart() itself.
 */
#include "pacedwork.h"

PacedWork::PacedWork(std::function<void()> work, QObject *parent) : QObject(parent), m_work(std::move(work))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_work(); });
}

void PacedWork::restart()
{
    m_timer.stop();
    m_since.start();
}

void PacedWork::offer(int intervalMs)
{
    const qint64 since = m_since.isValid() ? m_since.elapsed() : intervalMs;
    // With 1000 ms asked and 400 elapsed, the timer gets 600 + 250 = 850 ms.
    if (since >= intervalMs)
        m_work();
    else if (!m_timer.isActive())
        m_timer.start(int(intervalMs - since) + GraceMs);
}
