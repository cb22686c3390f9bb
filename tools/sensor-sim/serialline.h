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

    static bool isSupportedBaud(int baud);

signals:
    void received(const QByteArray &bytes);
    void transmitting(const QByteArray &wholeAnswer);
    void lost(const QString &reason);

private:
    struct QueuedPiece
    {
        OutgoingPiece piece;
        QByteArray announce; // whole answer, set on an answer's first piece only
        bool waited = false;
    };

    void readAvailable();
    void pump();
    void flushPending();
    void fail(const QString &reason);

    int m_fd = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QList<QueuedPiece> m_queue;
    QByteArray m_pending; // accepted for writing but not yet taken by the kernel
    QTimer m_pause;
};

} // namespace sim
