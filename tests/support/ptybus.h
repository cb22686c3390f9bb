// Three pseudo-terminals joined as one pair of RS-485 wires, for a listener beside a master and a
// sensor: what the master's end writes reaches the sensor's and the listener's, what the sensor's
// end writes reaches the master's and the listener's. Whatever the listener's end writes reaches
// nobody and is kept, so that a test can show it wrote nothing. The relay runs in a thread of its
// own, so that a test may block on a process meanwhile.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>

class PtyBus
{
public:
    enum class End { Master, Sensor, Listener };

    PtyBus() = default;
    ~PtyBus();
    PtyBus(const PtyBus &) = delete;
    PtyBus &operator=(const PtyBus &) = delete;

    bool start(QString *error);
    // The device a program at that end opens.
    QString device(End end) const;
    // Every byte that end wrote since start().
    QByteArray writtenBy(End end) const;

private:
    struct Pty
    {
        int master = -1;
        int slave = -1; // held open, raw, so that the line never hangs up nor echoes
        QString path;
        QByteArray written;
    };

    void relay();
    void carry(std::size_t from);

    std::array<Pty, 3> m_ends;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    mutable std::mutex m_mutex;
};
