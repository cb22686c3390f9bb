// An output of the field logger (a CSV file, InfluxDB line protocol, MQTT, a Prometheus textfile).
// The logger calls every sink from one thread only, so a sink needs no locks of its own.
#pragma once

#include "fieldreading.h"

#include <QList>
#include <QString>

namespace fieldlog {

class ReadingSink
{
public:
    virtual ~ReadingSink() = default;

    // One poll's result, in the order the bus made them.
    virtual void write(const FieldReading &reading) = 0;
    // A bus finished a sweep over its sensors: the tallies of that bus's sensors, all of them.
    virtual void sweepDone(const QString &bus, const QList<SensorTally> &tallies)
    {
        Q_UNUSED(bus);
        Q_UNUSED(tallies);
    }
    // The logger is stopping: whatever is held goes out now (or as far as it can in a few seconds).
    virtual void flush() {}
    // What went wrong last, for the logger's messages, which say it when it changes; empty while all
    // is well. A sink may hold the line that says its trouble is over for the write that ends it.
    virtual QString problem() const { return {}; }
};

} // namespace fieldlog
