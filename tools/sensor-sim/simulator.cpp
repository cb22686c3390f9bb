#include "simulator.h"

#include <cstdio>

namespace sim {

void logLine(const char *tag, const QByteArray &payload)
{
    std::fprintf(stdout, "%s %s\n", tag, payload.constData());
    std::fflush(stdout);
}

void logHex(const char *tag, const QByteArray &bytes)
{
    logLine(tag, bytes.toHex(' ').toUpper());
}

Simulator::Simulator(const SensorModel &model, const FaultPlan &faults, QObject *parent)
    : QObject(parent), m_model(model), m_shaper(faults)
{
    connect(&m_line, &SerialLine::received, this, &Simulator::onReceived);
    connect(&m_line, &SerialLine::transmitting, this, [this](const QByteArray &wire) {
        if (!m_timestamps)
            logHex("tx", wire);
    });
    connect(&m_line, &SerialLine::drained, this, [](const QByteArray &wire, qint64 monotonicNs) {
        logLine("tx", wire.toHex(' ').toUpper() + " @" + QByteArray::number(monotonicNs));
    });
    connect(&m_line, &SerialLine::lost, this, &Simulator::lineLost);
}

bool Simulator::start(const QString &device, int baud, QString *error)
{
    if (!m_line.open(device, baud, error))
        return false;
    logLine("ready", device.toLocal8Bit());
    return true;
}

void Simulator::setTimestamps(bool on)
{
    m_timestamps = on;
    m_line.setReportDrained(on);
}

void Simulator::stop()
{
    m_line.close();
}

void Simulator::onReceived(const QByteArray &bytes)
{
    m_framer.append(bytes);
    for (;;) {
        QByteArray discarded;
        const QByteArray request = m_framer.nextRequest(&discarded);
        if (!discarded.isEmpty())
            logHex("skip", discarded);
        if (request.isEmpty())
            return;
        logHex("rx", request);

        const quint8 before = m_model.address();
        const QByteArray answer = m_model.handleRequest(request);
        if (m_model.address() != before)
            logLine("address", QByteArray::number(m_model.address()));
        if (answer.isEmpty())
            continue;
        const QByteArray wire = m_shaper.wireBytes(answer);
        if (m_shaper.shouldDrop()) {
            logHex("drop", wire);
            continue;
        }
        m_line.send(m_shaper.pieces(wire));
    }
}

} // namespace sim
