// The simulator's end of the serial line: a raw termios file descriptor watched
// by the Qt event loop, with a queue that sends answers piece by piece and on
// time. A vanished device (pty closed, adapter unplugged) is reported, not retried.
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

    // Queues one answer; transmitting() is emitted when its first piece is written.
    void send(const QList<OutgoingPiece> &pieces);

    // Bytes that go out as soon as the piece being written is done, ahead of any
    // queued answer and of any pause before one; not announced by transmitting().
    void sendNow(const QByteArray &bytes);

    // When on, each answer's last byte is drained (tcdrain) and drained() reports the moment,
    // so that a reader in another process can time how long the answer took to be taken in.
    void setReportDrained(bool on) { m_reportDrained = on; }

    static bool isSupportedBaud(int baud);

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

    void readAvailable();
    void pump();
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
};

} // namespace sim
