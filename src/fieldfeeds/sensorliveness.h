// Whether each sensor answers, as the feeds tell a scraper or a broker: up after a sound poll, gone
// after a few sweeps without one. Kept by the Prometheus and the MQTT sinks from the polls and
// sweeps they are given, so both say the same about the same sensor.
#pragma once

#include "fieldreading.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <optional>

namespace fieldfeeds {

// Three sweeps: one lost answer or two never take a sensor off, a sensor that is really away is gone
// within three of its bus's sweeps (or sooner than a minute on a bus of a few sensors).
constexpr int SilentSweepsUntilGone = 3;

struct SensorLiveness
{
    bool lastPollSound = false;
    int silentSweeps = 0; // finished sweeps of its bus since its last sound poll, up to the limit
    std::optional<qint64> lastSoundNs;
    // Of the last sound answer, in the hundredths the sensor gives them: printed from these, never
    // from a double, a ratio or a temperature carries no binary noise.
    std::optional<qint64> moistureCenti;
    std::optional<qint64> temperatureCenti;

    bool answering() const { return lastSoundNs && silentSweeps < SilentSweepsUntilGone; }
};

class LivenessBook
{
public:
    void polled(const fieldlog::FieldReading &reading);
    // A sweep of bus ended: each of its sensors that had no sound poll in it counts one more silent
    // sweep (a sensor backing off was not polled at all, which is silent too). Returns the sensors of
    // the bus whose answering() changed in this sweep, or that the book sees for the first time.
    QList<fieldlog::SensorId> sweepDone(const QString &bus, const QList<fieldlog::SensorTally> &tallies);
    SensorLiveness of(const fieldlog::SensorId &sensor) const;

private:
    struct Entry
    {
        SensorLiveness liveness;
        bool soundThisSweep = false;
        bool swept = false;        // has been through a sweepDone
        bool wasAnswering = false; // answering() at the end of the last sweep
    };
    using Key = QPair<QString, int>;
    QMap<Key, Entry> m_entries;
};

} // namespace fieldfeeds
