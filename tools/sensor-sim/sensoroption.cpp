/*
 * Turns command-line text into numbers, register changes and whole sensor models.
 * parseSensorOption() reads the address before the first colon, changes a copy of the base model
 * and hands the comma-separated items to applyRegisterAssignment(), which relies on the number
 * parsers. A failure comes back as an empty optional or a message, and the half-changed copy is
 * dropped, so the base stays as it was.
 */
#include "sensoroption.h"

namespace sim {

std::optional<long long> parseNumber(QString text)
{
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('-'))) {
        negative = true;
        // The sign comes off before the prefix test, so "-0x10" is read as 0x10 = 16 and returned
        // as -16.
        text.remove(0, 1);
    }
    bool ok = false;
    long long value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toLongLong(&ok, 16);
    else
        value = text.toLongLong(&ok, 10);
    if (!ok || text.isEmpty())
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<long long> parseInRange(const QString &text, long long min, long long max)
{
    const auto value = parseNumber(text);
    if (!value || *value < min || *value > max)
        return std::nullopt;
    return value;
}

QString applyRegisterAssignment(const QString &assignment, SensorModel &model)
{
    const qsizetype equals = assignment.indexOf(QLatin1Char('='));
    // A missing '=' or one in first place leaves both sides empty, so "5" and "=5" get the format
    // message.
    const auto reg = equals > 0 ? parseNumber(assignment.left(equals)) : std::nullopt;
    // The range covers signed and unsigned readings of 16 bits: -1 and 65535 both end up as
    // 0xFFFF.
    const auto value = equals > 0 ? parseInRange(assignment.mid(equals + 1), -32768, 65535) : std::nullopt;
    if (!reg || !value)
        return QStringLiteral("expects R=V with V in -32768..65535, got '%1'").arg(assignment);
    // Negative values are stored as the sensor stores them: 16-bit two's complement.
    if (*reg < 0 || *reg > 0xFFFF || !model.setRegister(static_cast<int>(*reg), static_cast<quint16>(*value)))
        return QStringLiteral("the sensor has no register %1").arg(assignment.left(equals));
    return {};
}

std::optional<SensorModel> parseSensorOption(const QString &spec, const SensorModel &base, QString *error)
{
    const qsizetype colon = spec.indexOf(QLatin1Char(':'));
    const QString addressText = colon < 0 ? spec : spec.left(colon);
    const auto address = parseInRange(addressText, SensorModel::MinAddress, SensorModel::MaxAddress);
    if (!address) {
        *error = QStringLiteral("address must be 1..247, got '%1'").arg(addressText);
        return std::nullopt;
    }
    SensorModel sensor = base;
    sensor.setAddress(static_cast<quint8>(*address));
    if (colon < 0)
        return sensor;
    // "5:" and "5:0=1," are taken as typing mistakes rather than as nothing to set.
    for (const QString &assignment : spec.mid(colon + 1).split(QLatin1Char(','))) {
        // Tested first, because the assignment parser would refuse a word without '='.
        if (assignment == QLatin1String("bad-crc")) {
            sensor.setBadCrc(true);
            continue;
        }
        const QString problem = applyRegisterAssignment(assignment, sensor);
        if (!problem.isEmpty()) {
            *error = problem;
            return std::nullopt;
        }
    }
    return sensor;
}

} // namespace sim
