// The simulator's end of the serial line: a raw termios file descriptor watched
// by the Qt event loop, with a queue that sends answers piece by piece and on
// time, or byte by byte at the pace of a real wire. A vanished device (pty
// closed, adapter unplugged) is reported, not retried.
#pragma once

#include "answershaper.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

namespace sim {

class SerialLine : public QObject
{
    Q_OBJECT

public:
    explicit SerialLine(QObject *parent = nullptr);
    ~SerialLine() override;

    bool open(const QString &path, int baud, QString *error);
    void close();

    // Queues one answer; transmitting() is emitted when its first piece is written. When the line
    // is paced like a wire, no byte of it goes before notBeforeNs (CLOCK_MONOTONIC).
    void send(const QList<OutgoingPiece> &pieces, qint64 notBeforeNs = 0);

    // A pty hands bytes over as fast as they are written. Paced, each answer byte is handed over one
    // character time after the one before it, as a receiver on a real line at `baud` would get it
    // (its last bit in), and an answer starts only once the one before it is through. 0: unpaced.
    void setWirePacing(int baud);

    // Bytes that go out as soon as the piece being written is done, ahead of any
    // queued answer and of any pause before one; not announced by transmitting().
    void sendNow(const QByteArray &bytes);

    // When on, each answer's last byte is drained (tcdrain) and drained() reports the moment,
    // so that a reader in another process can time how long the answer took to be taken in.
    void setReportDrained(bool on) { m_reportDrained = on; }

    static bool isSupportedBaud(int baud);

    // One character of 11 bits at baud (start, 8 data, parity or a second stop bit, stop), as the
    // Modbus RTU rule counts it, in nanoseconds rounded up.
    static qint64 characterNs(int baud);
    // The silence that ends a frame: 3.5 characters, or the fixed 1.75 ms the Modbus serial line
    // guide gives above 19200 baud.
    static qint64 frameGapNs(int baud);
    static qint64 monotonicNs();

signals:
    void received(const QByteArray &bytes);
    void transmitting(const QByteArray &wholeAnswer);
    // CLOCK_MONOTONIC nanoseconds, taken after tcdrain returned.
    void drained(const QByteArray &wholeAnswer, qint64 monotonicNs);
    void lost(const QString &reason);

private:
    struct QueuedPiece
    {
        OutgoingPiece piece;
        QByteArray announce; // whole answer, set on an answer's first piece only
        // Whole answer, set on an answer's last piece only.
        QByteArray completes;
        bool waited = false;
    };

    // One answer going out byte by byte, each at its own moment.
    struct PacedAnswer
    {
        QByteArray bytes;
        QList<qint64> dueNs; // when each byte is handed over
        qsizetype written = 0;
    };

    void readAvailable();
    void pump();
    bool pumpPaced();
    void armWireTimer(qint64 atNs);
    void flushPending();
    void answerWritten();
    void fail(const QString &reason);

    int m_fd = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QList<QueuedPiece> m_queue;
    QByteArray m_urgent;  // sendNow() bytes not yet handed to m_pending
    QByteArray m_pending; // accepted for writing but not yet taken by the kernel
    // The answer that m_pending finishes, when it is an answer's last piece.
    QByteArray m_pendingCompletes;
    bool m_reportDrained = false;
    QTimer m_pause;

    qint64 m_characterNs = 0; // 0: not paced
    QList<PacedAnswer> m_paced;
    qint64 m_lineFreeNs = 0; // when the last paced byte so far is through
    // A timerfd rather than a QTimer: a character at 9600 baud lasts 1.15 ms, finer than QTimer's
    // milliseconds, and an absolute timerfd deadline never fires early.
    int m_wireTimerFd = -1;
    QSocketNotifier *m_wireNotifier = nullptr;
};

} // namespace sim
