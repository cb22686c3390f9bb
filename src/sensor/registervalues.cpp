/*
 * Converts typed text to a register word and a register word back to box text, with scaling that
 * depends on the row or target.
 */
#include "registervalues.h"

#include "numbers.h"

#include <cmath>

namespace registers {

std::optional<quint16> writeValue(int row, const QString &text)
{
    const auto typed = numbers::parse(text);
    if (!typed)
        return std::nullopt;
    float v = float(*typed);
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(v <= 65535.0f && v >= -65535.0f))
        return std::nullopt;
    if (row == 0)
        v = v * 10000.0f;
    if (v < 0)
        v = v + 65536.0f;
    const float n = float(numbers::roundHalfEven(double(v)));
    // Scaling can overflow row 0: 7 becomes 70000, and -7 wraps only to -4464.
    if (!(n >= 0 && n <= 65535))
        return std::nullopt;
    return quint16(n);
}

QString readText(qint16 target, quint16 value)
{
    if (target == 0)
        return numbers::displayPattern(value, "#0.0000");
    if (target == TargetRA || target == TargetRB || target == TargetVoltage)
        return numbers::displayPattern(value, "#00.00");
    return QString::number(value);
}

} // namespace registers
