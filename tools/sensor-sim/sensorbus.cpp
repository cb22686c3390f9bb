/*
 * Passes each request to all sensors in list order and merges what they return into one reply. No
 * answer leaves the reply empty, a single one passes through unchanged, and several are combined
 * into one damaged frame along with the addresses involved.
 */
#include "sensorbus.h"

#include "crc16.h"

#include <algorithm>

namespace sim {

SensorBus::SensorBus(QList<SensorModel> sensors) : m_sensors(std::move(sensors)) {}

BusReply SensorBus::handleRequest(const QByteArray &request)
{
    BusReply reply;
    QList<QByteArray> answers;
    QList<quint8> answering;
    for (SensorModel &sensor : m_sensors) {
        // Taken before the call, since an address write changes it while the answer still carries
        // the old one.
        const quint8 before = sensor.address();
        QByteArray answer = sensor.handleRequest(request);
        // Harmless for a silent sensor: spoilCrc() leaves arrays under two bytes alone.
        if (sensor.badCrc())
            spoilCrc(answer);
        if (sensor.address() != before)
            reply.newAddresses.append(sensor.address());
        if (!answer.isEmpty()) {
            answers.append(answer);
            answering.append(before);
        }
    }
    if (answers.size() == 1) {
        reply.answer = answers.first();
    } else if (answers.size() > 1) {
        reply.answer = collide(answers);
        reply.colliding = answering;
    }
    return reply;
}

QByteArray SensorBus::collide(const QList<QByteArray> &answers)
{
    qsizetype length = 0;
    for (const QByteArray &answer : answers)
        length = std::max(length, answer.size());
    QByteArray wire(length, '\xFF');
    for (const QByteArray &answer : answers) {
        for (qsizetype i = 0; i < answer.size(); ++i)
            wire[i] = static_cast<char>(wire.at(i) & answer.at(i));
    }
    if (hasValidCrc(wire))
        wire[length - 1] = static_cast<char>(~static_cast<quint8>(wire.at(length - 1)));
    return wire;
}

} // namespace sim
