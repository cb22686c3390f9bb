// Moisture and temperature taken from a read's answer by register number (0 and 1), wherever the
// read started. The value boxes fill by position; a recording keeps measurements, so it needs the
// registers themselves.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

struct SoilReading
{
    // Hundredths, with the sensor's sign rule: a temperature word above 30000 is negative, a
    // moisture word never is.
    std::optional<qint32> moistureCenti;
    std::optional<qint32> temperatureCenti;

    // As the value boxes write them: "23.45", "-03.10".
    static QString text(qint32 centi);
};

// Nothing unless request reads holding registers (function 3) that include register 0 or 1 and
// answer carries that register's whole word.
std::optional<SoilReading> soilReading(const QByteArray &request, const QByteArray &answer);
