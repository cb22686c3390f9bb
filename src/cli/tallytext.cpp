/*
 * Turns a sensor's tally into readable text: how often each outcome came, and its response times
 * and last measurements.
 */
#include "tallytext.h"

#include <QStringList>

namespace cli {
namespace {

// Two decimals and the unit, so 3.14159 with " ms" gives "3.14 ms"; a missing value becomes a bare
// "-".
QString optionalNumber(const std::optional<double> &value, const char *unit)
{
    return value ? QString::number(*value, 'f', 2) + QString::fromUtf8(unit) : QStringLiteral("-");
}

} // namespace

// Outcomes that never came are left out, so a tally without any gives an empty string.
QString outcomeCounts(const fieldlog::SensorTally &tally)
{
    QStringList counts;
    for (int outcome = 0; outcome < fieldlog::OutcomeCount; ++outcome)
        if (tally.outcomes[std::size_t(outcome)] > 0)
            counts << fieldlog::outcomeKey(modbus::Outcome(outcome)) + u' ' +
                          QString::number(tally.outcomes[std::size_t(outcome)]);
    return counts.join(QStringLiteral(", "));
}

// Starts with a semicolon because it continues a line already begun.
QString tallyFigures(const fieldlog::SensorTally &tally)
{
    return QStringLiteral("; response last ") + optionalNumber(tally.lastResponseMs, " ms") +
           QStringLiteral(", mean ") + optionalNumber(tally.meanResponseMs(), " ms") + QStringLiteral(", max ") +
           optionalNumber(tally.maxResponseMs, " ms") + QStringLiteral("; moisture ") +
           optionalNumber(tally.lastMoisturePercent, " %") + QStringLiteral(", temperature ") +
           optionalNumber(tally.lastTemperatureC, " °C");
}

} // namespace cli
