// How the text of a box becomes a number, and how numbers become frame bytes and box texts.
// One rule decides what counts as a number for every box of the window; the roundings are the
// two the frames and range tests use (down, and half to even).
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace numbers {

// The value of a box that holds a decimal number: optional sign, digits with an optional point and
// fraction (or a point and fraction alone), optional exponent; blanks around it are ignored.
// Anything else (empty, hex, separators, inf, nan) gives nothing. A huge exponent gives +-infinity.
std::optional<double> parse(const QString &text);

// Rounded towards minus infinity: 1.9 gives 1, -0.5 gives -1.
double floorOf(double value);
// Rounded to the nearest whole number, a half to the even neighbour: 2.5 gives 2, 3.5 gives 4.
double roundHalfEven(double value);

// Whole-number conversion of a box into a frame byte: fails on a non-number or a result outside 0-255.
std::optional<quint8> wholeByte(const QString &text);
// Rounding conversion (the function code): fails likewise.
std::optional<quint8> roundedByte(const QString &text);

// The whole part of a box's number when it fits a 32-bit signed integer.
std::optional<qint32> wholeInt(const QString &text);

// A whole number shown through a pattern such as "#00.00" or "#0.0000": the digits after the point
// say how many decimals the value carries (2345 through "#00.00" is 23.45), the zeros before it the
// least number of integer digits; a minus sign leads a negative value.
QString displayPattern(qint64 scaled, const char *pattern);

// A value with no fractional part as plain decimal digits, never in exponent form.
QString plainDigits(double wholeValue);

} // namespace numbers
