#include "sensorliveness.h"

#include <cmath>

namespace fieldfeeds {

void LivenessBook::polled(const fieldlog::FieldReading &reading)
{
    Entry &entry = m_entries[{reading.sensor.bus, reading.sensor.address}];
    SensorLiveness &l = entry.liveness;
    l.lastPollSound = modbus::isSoundAnswer(reading.outcome);
    if (!l.lastPollSound)
        return;
    entry.soundThisSweep = true;
    l.silentSweeps = 0;
    l.lastSoundNs = reading.timeNs;
    // The values came as hundredths and were divided by 100: rounding gives the sensor's integer back.
    l.moistureCenti.reset();
    l.temperatureCenti.reset();
    if (reading.moisturePercent)
        l.moistureCenti = std::llround(*reading.moisturePercent * 100.0);
    if (reading.temperatureC)
        l.temperatureCenti = std::llround(*reading.temperatureC * 100.0);
}

QList<fieldlog::SensorId> LivenessBook::sweepDone(const QString &bus,
                                                  const QList<fieldlog::SensorTally> &tallies)
{
    QList<fieldlog::SensorId> changed;
    for (const fieldlog::SensorTally &tally : tallies) {
        Entry &entry = m_entries[{bus, tally.sensor.address}];
        // Counted no further than matters, so a sensor away for years does not wrap the count.
        if (!entry.soundThisSweep && entry.liveness.silentSweeps < SilentSweepsUntilGone)
            ++entry.liveness.silentSweeps;
        entry.soundThisSweep = false;
        const bool answering = entry.liveness.answering();
        if (!entry.swept || answering != entry.wasAnswering)
            changed.append(tally.sensor);
        entry.swept = true;
        entry.wasAnswering = answering;
    }
    return changed;
}

SensorLiveness LivenessBook::of(const fieldlog::SensorId &sensor) const
{
    return m_entries.value({sensor.bus, sensor.address}).liveness;
}

} // namespace fieldfeeds
