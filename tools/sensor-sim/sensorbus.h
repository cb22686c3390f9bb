// Several simulated sensors sharing one RS-485 line: each request goes to every
// sensor, and when more than one of them answers their answers collide on the
// wire the way driven RS-485 outputs do, which never reads as a valid answer.
#pragma once

#include "sensormodel.h"

#include <QByteArray>
#include <QList>

namespace sim {

struct BusReply
{
    QByteArray answer;           // what goes onto the line; empty when no sensor answers
    QList<quint8> colliding;     // addresses whose answers collided (two or more), else empty
    QList<quint8> newAddresses;  // addresses just taken through the address register
};

class SensorBus
{
public:
    explicit SensorBus(QList<SensorModel> sensors);

    BusReply handleRequest(const QByteArray &request);

    // The answers ANDed byte by byte (a line nobody drives idles at 1, so a
    // shorter answer reads as 0xFF past its end). Should that by chance carry a
    // valid CRC, its last byte is inverted: a collision must never pass as an answer.
    static QByteArray collide(const QList<QByteArray> &answers);

private:
    QList<SensorModel> m_sensors;
};

} // namespace sim
