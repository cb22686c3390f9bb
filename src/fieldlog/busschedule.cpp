/*
 * Keeps one bus's polling round as a list of indexes into its sensors. startSweep() picks the
 * sensors that are due and fixes when the round begins, next() reads the current turn without
 * changing anything, and done() books the result and moves on. The done() of a round's last turn
 * starts the following round itself, so a caller just alternates next() and done().
 */
#include "busschedule.h"

#include <algorithm>

namespace fieldlog {
namespace {

constexpr qint64 NsPerMs = 1000000;

} // namespace

BusSchedule::BusSchedule(const QList<int> &addresses, const ScheduleSettings &settings, qint64 startNs)
    : m_settings(settings)
{
    for (const int address : addresses)
        m_sensors.append(Sensor{address});
    startSweep(startNs);
}

qint64 BusSchedule::silenceNs(int baud)
{
    constexpr qint64 FastLineSilenceNs = 1750000;
    if (baud > 19200)
        return FastLineSilenceNs;
    // 3.5 characters of 11 bits, rounded up: the silence is a lower bound.
    constexpr qint64 BitsTimesTwo = 77;
    // Adding the divisor less one makes the integer division round up: at 9600 baud 77000000000 /
    // 19200 is 4010416.67, which gives 4010417 ns.
    return (BitsTimesTwo * 1000000000 + 2 * qint64(baud) - 1) / (2 * qint64(baud));
}

void BusSchedule::startSweep(qint64 atNs)
{
    m_sweep.clear();
    m_position = 0;
    if (m_sensors.isEmpty())
        return;
    // When every sensor is being left alone, the sweep waits for the first one whose wait is over.
    const bool anyDue = std::any_of(m_sensors.cbegin(), m_sensors.cend(),
                                    [atNs](const Sensor &s) { return !s.backingOff || s.retryAtNs <= atNs; });
    if (!anyDue) {
        qint64 earliest = m_sensors.first().retryAtNs;
        for (const Sensor &sensor : m_sensors)
            earliest = std::min(earliest, sensor.retryAtNs);
        // Moving the start to the earliest retry makes at least one sensor pass the test below, so
        // m_sweep is empty only when the bus has no sensors.
        atNs = earliest;
    }
    for (int i = 0; i < m_sensors.size(); ++i)
        if (!m_sensors[i].backingOff || m_sensors[i].retryAtNs <= atNs)
            m_sweep.append(i);
    m_sweepStartNs = atNs;
}

BusSchedule::Turn BusSchedule::next(qint64 nowNs) const
{
    if (m_sweep.isEmpty())
        return {};
    return {m_sensors[m_sweep[m_position]].address, std::max({nowNs, m_sweepStartNs, m_quietUntilNs})};
}

BusSchedule::Report BusSchedule::done(int address, bool failed, qint64 nowNs)
{
    Report report;
    // A report for a sensor whose turn it isn't changes nothing.
    if (m_sweep.isEmpty() || m_sensors[m_sweep[m_position]].address != address)
        return report;
    Sensor &sensor = m_sensors[m_sweep[m_position]];
    if (!failed) {
        if (sensor.backingOff)
            report.change = Change::Returned;
        // One good answer clears the failure count and the wait, so the next backoff again takes
        // FailuresBeforeBackoff failures and begins at firstBackoffMs.
        sensor = Sensor{sensor.address};
    } else {
        ++sensor.failuresInRow;
        const qint64 capNs = qint64(m_settings.backoffMaxMs) * NsPerMs;
        if (sensor.backingOff) {
            // With the default settings the waits run 2, 4, 8, 16, 32 and then 60 s.
            sensor.waitNs = std::min(2 * sensor.waitNs, capNs);
            sensor.retryAtNs = nowNs + sensor.waitNs;
        } else if (sensor.failuresInRow >= FailuresBeforeBackoff) {
            sensor.backingOff = true;
            sensor.waitNs = std::min(qint64(m_settings.firstBackoffMs) * NsPerMs, capNs);
            sensor.retryAtNs = nowNs + sensor.waitNs;
            report.change = Change::BackingOff;
            report.waitNs = sensor.waitNs;
        }
    }
    m_quietUntilNs = nowNs + silenceNs(m_settings.baud) + qint64(m_settings.pauseMs) * NsPerMs;
    if (++m_position < m_sweep.size())
        return report;
    report.sweepDone = true;
    // A sweep that took longer than the interval moves the next one on rather than being made up
    // for with a burst.
    startSweep(std::max(m_sweepStartNs + qint64(m_settings.intervalMs) * NsPerMs, nowNs));
    return report;
}

bool BusSchedule::backingOff(int address) const
{
    for (const Sensor &sensor : m_sensors)
        if (sensor.address == address)
            return sensor.backingOff;
    return false;
}

} // namespace fieldlog
