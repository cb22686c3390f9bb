// The arithmetic between a parameter box and its 16-bit register: what a write sends for the text
// typed in a row, and how a register read back is shown in its box.
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace registers {

// The parameter rows; there are no rows 6 to 9.
constexpr int Rows[] = {0, 1, 2, 3, 4, 5, 10};
// The read targets of the calibration frame, past the rows.
constexpr qint16 TargetRA = 7;
constexpr qint16 TargetRB = 8;
constexpr qint16 TargetVoltage = 9;

// Write register of a row: 0x0A00 + 2 x row.
constexpr quint16 writeRegister(int row)
{
    return quint16(0x0A00 + 2 * row);
}
// Offset from the start address of the register a read target reads.
constexpr int readOffset(qint16 target)
{
    return target == TargetRA || target == TargetRB ? 8 : target == TargetVoltage ? 9 : target + 2;
}

// The value a write of row sends for text, or nothing when the text is not a number, lies outside
// +-65535, or would not fit 16 bits after scaling. Arithmetic is in single precision, as the
// sensor's own configuration has always been computed; negatives go out as two's complement.
std::optional<quint16> writeValue(int row, const QString &text);

// The text a read target's box shows for a register value.
QString readText(qint16 target, quint16 value);

} // namespace registers
