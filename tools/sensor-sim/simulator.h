// Ties the simulated sensors to their serial line: frames what comes in, lets the
// sensors answer, puts the configured faults on the answer and logs every step
// on stdout as one line, so that tests can follow the conversation.
#pragma once

#include "answershaper.h"
#include "requestframer.h"
#include "sensorbus.h"
#include "serialline.h"

#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QString>

namespace sim {

// What the simulator sends when the tool's end of the line is at another rate.
enum class WrongRate { Silent, Noise };

// The tool's end of a pty pair, watched for the rate the tool set on it.
struct PeerCheck
{
    QString path;   // empty: no check
    int baud = 9600;
    WrongRate wrongRate = WrongRate::Silent;
    quint32 seed = 1; // makes the noise repeatable
};

class Simulator : public QObject
{
    Q_OBJECT

public:
    Simulator(const SensorBus &bus, const FaultPlan &faults, QObject *parent = nullptr);
    ~Simulator() override;

    bool start(const QString &device, int baud, QString *error);
    void stop();

    // The tx line is then written once the answer's last byte has been drained, ending in
    // " @<CLOCK_MONOTONIC ns>" so that a reader can time the answer's trip to it.
    void setTimestamps(bool on);
    // Every byte that arrives goes straight back, as an adapter with local echo does.
    void setEcho(bool on) { m_echo = on; }
    // Answers wait until release() lets them go, one each, oldest first.
    void setHold(bool on) { m_hold = on; }
    // Takes effect at start().
    void setPeerCheck(const PeerCheck &check);
    // Takes effect at start(): answers go out as the line at that rate would carry them, byte by
    // byte, each begun only once the request would have been through the wire and the sensor had
    // turned round (3.5 characters). 0: as fast as the pty takes them.
    void setWirePacing(int baud) { m_wireBaud = baud; }

    void release();

signals:
    void lineLost(const QString &reason);

private:
    struct HeldAnswer
    {
        QByteArray wire;
        QList<OutgoingPiece> pieces;
    };

    // A piece of what came in, still in the framer, and when it came.
    struct Arrival
    {
        qsizetype bytes = 0;
        qint64 ns = 0;
    };

    void onReceived(const QByteArray &bytes);
    void answer(const QByteArray &request, qint64 firstByteNs);
    qint64 takeArrived(qsizetype count);
    bool heardAtOurRate();
    QByteArray noise();

    SensorBus m_bus;
    AnswerShaper m_shaper;
    RequestFramer m_framer;
    SerialLine m_line;
    bool m_timestamps = false;
    bool m_echo = false;
    bool m_hold = false;
    QList<HeldAnswer> m_held;
    PeerCheck m_peerCheck;
    int m_peerFd = -1;
    QRandomGenerator m_noise;
    int m_wireBaud = 0;
    QList<Arrival> m_arrivals;
};

// One line per event, flushed at once: a reader on a pipe must see it without delay.
void logLine(const char *tag, const QByteArray &payload);
void logHex(const char *tag, const QByteArray &bytes);

} // namespace sim
