// Work that falls due an interval after it was last done (or after a batch began), offered by
// each event of a stream: the first event to find it due does it, while the process is awake for
// that event anyway. A timer, set a little later than the interval, only catches the last event
// of a burst. Timed exactly at the interval it would wake the process between the events of a
// steady loop every time, and a wakeup costs more than the work.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class PacedWork : public QObject
{
    Q_OBJECT
public:
    // How much later than its interval the work of a burst's last event may be done.
    static constexpr int GraceMs = 250;

    explicit PacedWork(std::function<void()> work, QObject *parent = nullptr);

    // The interval counts from now: the work was just done, or a batch began. Until the first
    // restart the work is due at once.
    void restart();
    // Does the work now if it is due, otherwise makes sure the timer will.
    void offer(int intervalMs);
    // Forgets a pending timer, without doing the work.
    void cancel() { m_timer.stop(); }

private:
    std::function<void()> m_work;
    QElapsedTimer m_since;
    QTimer m_timer;
};
