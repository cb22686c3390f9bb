/*
 * Turns one classified Modbus exchange into a reading and adds readings up per sensor. readingOf()
 * carries over outcome and timing whatever happened, but soil values only from a sound answer that
 * soilReading() can interpret. SensorTally::add() then counts the reading, and meanResponseMs()
 * works from the sums it keeps.
 */
#include "fieldreading.h"

#include "soilreading.h"

namespace fieldlog {

QString outcomeKey(modbus::Outcome outcome)
{
    using modbus::Outcome;
    switch (outcome) {
    case Outcome::Normal:
        return QStringLiteral("ok");
    case Outcome::NoAnswer:
        return QStringLiteral("no_answer");
    case Outcome::Incomplete:
        return QStringLiteral("incomplete");
    case Outcome::WrongCrc:
        return QStringLiteral("bad_crc");
    case Outcome::WrongAddress:
        return QStringLiteral("wrong_address");
    case Outcome::WrongFunction:
        return QStringLiteral("wrong_function");
    case Outcome::Exception:
        return QStringLiteral("exception");
    case Outcome::Echo:
        return QStringLiteral("echo");
    case Outcome::StrayBytes:
        return QStringLiteral("stray_bytes");
    case Outcome::Late:
        return QStringLiteral("late");
    }
    // Reached by a value with no case above; prometheusText() casts plain indexes to Outcome, and
    // two such values would give one sensor two samples with the same labels.
    return QStringLiteral("unknown");
}

FieldReading readingOf(const QByteArray &request, const modbus::Classification &classification,
                       const SensorId &sensor, qint64 timeNs)
{
    FieldReading reading;
    reading.sensor = sensor;
    reading.timeNs = timeNs;
    reading.outcome = classification.outcome;
    reading.exceptionCode = classification.exceptionCode;
    if (classification.responseTime)
        reading.responseMs = double(*classification.responseTime) / 1e6;
    if (!modbus::isSoundAnswer(classification.outcome))
        return reading;
    if (const std::optional<SoilReading> soil = soilReading(request, classification.answer)) {
        // Hundredths become a double here, 2345 giving 23.45; LivenessBook::polled() multiplies by
        // 100 and rounds to get 2345 back.
        if (soil->moistureCenti)
            reading.moisturePercent = *soil->moistureCenti / 100.0;
        if (soil->temperatureCenti)
            reading.temperatureC = *soil->temperatureCenti / 100.0;
    }
    return reading;
}

void SensorTally::add(const FieldReading &reading)
{
    ++requests;
    ++outcomes[std::size_t(reading.outcome)];
    if (reading.responseMs) {
        ++timedResponses;
        responseMsSum += *reading.responseMs;
        lastResponseMs = reading.responseMs;
        if (!maxResponseMs || *reading.responseMs > *maxResponseMs)
            maxResponseMs = reading.responseMs;
    }
    // A reading without a value leaves the previous one standing, so the last values may be older
    // than the last poll.
    if (reading.moisturePercent)
        lastMoisturePercent = reading.moisturePercent;
    if (reading.temperatureC)
        lastTemperatureC = reading.temperatureC;
}

std::optional<double> SensorTally::meanResponseMs() const
{
    // The mean is over timed answers, not requests, and without one there is nothing to divide by.
    if (timedResponses == 0)
        return std::nullopt;
    return responseMsSum / double(timedResponses);
}

} // namespace fieldlog
