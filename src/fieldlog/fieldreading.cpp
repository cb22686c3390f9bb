#include "fieldreading.h"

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
    return QStringLiteral("unknown");
}

bool carriesValues(modbus::Outcome outcome)
{
    using modbus::Outcome;
    return outcome == Outcome::Normal || outcome == Outcome::Echo || outcome == Outcome::StrayBytes;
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
    if (reading.moisturePercent)
        lastMoisturePercent = reading.moisturePercent;
    if (reading.temperatureC)
        lastTemperatureC = reading.temperatureC;
}

std::optional<double> SensorTally::meanResponseMs() const
{
    if (timedResponses == 0)
        return std::nullopt;
    return responseMsSum / double(timedResponses);
}

} // namespace fieldlog
