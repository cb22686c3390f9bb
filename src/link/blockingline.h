// A line read and written straight through its descriptor, for a program that waits in poll()
// rather than in an event loop (kt-sensor and the logger's bus threads): a serial device that
// QSerialPort opens and sets up, or a TCP connection. QSerialPort's buffering and notifiers are for
// an event loop, and cost a logger's poll more than the poll itself.
//
// Every wait ends at its deadline, or as soon as the stop descriptor (a stop signal's wake-up pipe)
// is readable; every read takes at most ChunkLimit bytes. The POSIX calls of kt-sensor's line live
// here and nowhere else.
#pragma once

#include "networkaddress.h"
#include "openfailure.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QString>

#include <memory>

struct termios;

class BlockingLine
{
public:
    static constexpr qsizetype ChunkLimit = 512;

    enum class Wait {
        Ready,    // bytes are there
        TimedOut, // the deadline passed
        Stopped,  // a stop was asked for
        Lost,     // the device hung up, or the peer closed the connection
    };

    BlockingLine();
    ~BlockingLine();
    BlockingLine(const BlockingLine &) = delete;
    BlockingLine &operator=(const BlockingLine &) = delete;

    // 8N1 at baud, no flow control. On failure detail holds the system's words.
    OpenFailure openSerial(const QString &device, int baud, QString *detail);
    // Connects within timeoutMs; handshakeNs is set to how long the connection took.
    OpenFailure connectTcp(const NetworkAddress &address, int timeoutMs, QString *detail, qint64 *handshakeNs);
    void close();
    bool setBaud(int baud);
    // The descriptor whose readability asks every wait to end; -1 for none.
    void setStopDescriptor(int descriptor) { m_stopDescriptor = descriptor; }

    // Nanoseconds on the monotonic clock every deadline is given in.
    qint64 now() const { return m_clock.nsecsElapsed(); }

    // Everything written, or the wait that stopped it.
    Wait writeAll(const QByteArray &bytes, qint64 deadline);
    // Waits for bytes until deadline and reads what is there; a stop ends the wait unless
    // watchStop is false (a stop already seen, and a short while granted).
    Wait read(qint64 deadline, QByteArray *bytes, bool watchStop = true);
    // What the line holds now, up to limit bytes, without waiting; closed set when the peer has
    // hung up.
    QByteArray readWaiting(qsizetype limit, bool *closed = nullptr);
    // Drops whatever the line holds unread (a terminal's input queue); a socket has none to drop.
    void discardInput();
    // Until the last byte written has left the serial port; nothing for a socket.
    void drainOutput();
    // Has a waiting read woken only once count bytes are in (a terminal's VMIN, a socket's
    // low-water mark), so that a poll is not woken once per byte.
    void setWakeCount(int count);

private:
    Wait waitFor(short events, qint64 deadline, bool watchStop = true);

    QSerialPort m_port;
    QElapsedTimer m_clock;
    int m_descriptor = -1;
    bool m_socket = false;
    int m_stopDescriptor = -1;
    int m_wakeCount = 1;
    std::unique_ptr<termios> m_terminal; // the terminal's settings as last set, once read
};
