// What the field logger hands to its outputs: one poll of one sensor on one bus, and each sensor's
// running tally. Plain values, shared by the logger's buses, its outputs and the bus overview.
#pragma once

#include "transactionclassifier.h"

#include <QList>
#include <QPair>
#include <QString>
#include <array>
#include <optional>

namespace fieldlog {

// A sensor as the configuration names it.
struct SensorId
{
    QString bus;    // the bus table's name
    int address = 1;
    QString name;   // empty when the file gives none
    QList<QPair<QString, QString>> tags; // extra labels, in the file's order
};

// One poll.
struct FieldReading
{
    SensorId sensor;
    qint64 timeNs = 0; // when the answer came (or the timeout passed), nanoseconds since the Unix epoch
    modbus::Outcome outcome = modbus::Outcome::NoAnswer;
    quint8 exceptionCode = 0;              // outcome Exception
    std::optional<double> moisturePercent; // only from an answer that carried the value
    std::optional<double> temperatureC;
    std::optional<double> responseMs;      // request written to answer complete
};

// The poll of sensor made with request, as classification judged what came back, at timeNs: the
// values only from a sound answer. Everything that polls (the logger, the bus overview, the
// listener) makes its readings here.
FieldReading readingOf(const QByteArray &request, const modbus::Classification &classification,
                       const SensorId &sensor, qint64 timeNs);

constexpr int OutcomeCount = int(modbus::Outcome::Late) + 1;

// A stable word per outcome for machines: labels, JSON, tags ("ok", "no_answer", "bad_crc"...).
QString outcomeKey(modbus::Outcome outcome);

// Everything the logger has seen of one sensor since it started.
struct SensorTally
{
    SensorId sensor;
    std::array<quint64, OutcomeCount> outcomes{}; // indexed by int(modbus::Outcome)
    quint64 requests = 0;
    quint64 timedResponses = 0;     // answers with a response time
    double responseMsSum = 0;
    std::optional<double> lastResponseMs;
    std::optional<double> maxResponseMs;
    std::optional<double> lastMoisturePercent;
    std::optional<double> lastTemperatureC;
    bool backingOff = false;        // failed three times in a row, polled again only after a wait

    void add(const FieldReading &reading);
    std::optional<double> meanResponseMs() const;
};

} // namespace fieldlog
