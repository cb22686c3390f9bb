// Whose turn it is on one bus and when: the sensors polled in turn once per interval (or back to
// back), the line left silent between an answer and the next request, and a sensor that stopped
// answering left alone for a while. Pure: the caller passes the time in, so a table of times can
// test it, and the logger and the window's bus overview share it with their own links.
#pragma once

#include <QList>
#include <QtGlobal>

namespace fieldlog {

struct ScheduleSettings
{
    int baud = 9600;
    int pauseMs = 0;           // silence beyond the line's own 3.5 character times
    int intervalMs = 1000;     // from one sweep's start to the next's; 0: back to back
    int firstBackoffMs = 2000; // the first wait after FailuresBeforeBackoff failures in a row
    int backoffMaxMs = 60000;  // each further failure doubles the wait, up to this
};

class BusSchedule
{
public:
    static constexpr int FailuresBeforeBackoff = 3;

    struct Turn
    {
        int address = 0;
        qint64 atNs = 0; // send the request at this time, not before
    };

    enum class Change {
        None,
        BackingOff, // the sensor failed FailuresBeforeBackoff times in a row: polled again after a wait
        Returned,   // a sensor that was being left alone answered again
    };

    struct Report
    {
        Change change = Change::None;
        qint64 waitNs = 0;      // BackingOff: how long the sensor is left alone
        bool sweepDone = false; // every sensor due in this sweep has had its turn
    };

    // Times are nanoseconds on any monotonic clock; startNs is when the first sweep may begin.
    BusSchedule(const QList<int> &addresses, const ScheduleSettings &settings, qint64 startNs);

    // The next poll: which sensor, and when (never before nowNs).
    Turn next(qint64 nowNs) const;
    // The poll of address, the sensor whose turn next() gave, ended at nowNs (its answer complete,
    // or its timeout passed); failed when no usable answer came.
    Report done(int address, bool failed, qint64 nowNs);

    bool backingOff(int address) const;

    // 3.5 character times of 11 bits (start, 8 data, parity or a second stop, stop) at baud; above
    // 19200 baud the fixed 1.75 ms the Modbus serial line guide gives, since adapters and sensors
    // cannot turn round faster than that whatever the rate.
    static qint64 silenceNs(int baud);

private:
    struct Sensor
    {
        int address = 0;
        int failuresInRow = 0;
        bool backingOff = false;
        qint64 waitNs = 0;
        qint64 retryAtNs = 0;
    };

    void startSweep(qint64 atNs);

    ScheduleSettings m_settings;
    QList<Sensor> m_sensors; // in polling order
    QList<int> m_sweep;      // indexes into m_sensors due in this sweep
    int m_position = 0;      // into m_sweep
    qint64 m_sweepStartNs = 0;
    qint64 m_quietUntilNs = 0; // the line's silence after the last poll
};

} // namespace fieldlog
