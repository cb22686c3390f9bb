/*
 * Keeps the sensor's parameters in one constant table and answers from it: a lookup by name, a
 * help text and a list of names. The help and the list follow the table's order and apply the same
 * filter, so a row added there appears in both.
 */
#include "parameters.h"

#include "registervalues.h"

#include <QStringList>
#include <array>

namespace cli {
namespace {

const std::array<Parameter, 9> Parameters{{
    {"moisture-scale", 0, true, "moisture range scaling coefficient, 0.2000-5.0000 (register x 10000)"},
    {"moisture-offset", 1, true, "moisture offset calibration value, 1000-64535"},
    {"moisture-max", 2, true, "moisture maximum, 1000-10000"},
    {"moisture-min", 3, true, "moisture minimum, 0-1000"},
    {"slope", 4, true, "calibration slope LA, 5000-15000 (10000 is a factor of 1)"},
    {"offset", 5, true, "calibration offset OF, 0-9500 (5000 is 0 ohm; (5000 - OF) / 100 ohm)"},
    {"range", 10, true, "range coefficient, 1, 2 or 4"},
    {"resistance", registers::TargetRA, false, "PT100 resistance the sensor measures, ohm"},
    {"voltage", registers::TargetVoltage, false, "voltage the sensor measures"},
}};

} // namespace

// The match is exact and case-sensitive. The pointer goes into the static table, so the caller
// does not own it and it never dangles.
const Parameter *findParameter(const QString &name)
{
    for (const Parameter &parameter : Parameters)
        if (name == QLatin1String(parameter.name))
            return &parameter;
    return nullptr;
}

QString parameterHelp(bool withReadOnly)
{
    QString out;
    // The width of -18 pads names on the right to line up the descriptions: "moisture-offset", 15
    // characters, gets three spaces before the two fixed ones.
    for (const Parameter &parameter : Parameters)
        if (parameter.writable || withReadOnly)
            out += QStringLiteral("  %1  %2\n").arg(QLatin1String(parameter.name), -18).arg(QLatin1String(parameter.about));
    return out;
}

QString parameterNames(bool withReadOnly)
{
    QStringList names;
    for (const Parameter &parameter : Parameters)
        if (parameter.writable || withReadOnly)
            names << QLatin1String(parameter.name);
    return names.join(QStringLiteral(", "));
}

} // namespace cli
