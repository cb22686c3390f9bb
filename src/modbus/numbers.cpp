#include "numbers.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace numbers {

std::optional<double> parse(const QString &text)
{
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch())
        return std::nullopt;
    // Read as the C locale reads it, never through strtod: QApplication adopts the operator's
    // LC_NUMERIC on Unix, and under a decimal comma strtod stops at the point ("2.5" gave 2).
    // Out of range is not a failure: an exponent too large gives an infinity that every range
    // refuses later, one too small gives 0.
    bool inRange = false;
    return QLocale::c().toDouble(trimmed, &inRange);
}

double floorOf(double value)
{
    return std::floor(value);
}

double roundHalfEven(double value)
{
    const double lower = std::floor(value);
    const double diff = value - lower;
    if (diff > 0.5)
        return lower + 1;
    if (diff < 0.5)
        return lower;
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

static std::optional<quint8> toByte(std::optional<double> whole)
{
    if (!whole || !(*whole >= 0 && *whole <= 255))
        return std::nullopt;
    return static_cast<quint8>(*whole);
}

std::optional<quint8> wholeByte(const QString &text)
{
    const auto value = parse(text);
    return value ? toByte(floorOf(*value)) : std::nullopt;
}

std::optional<quint8> roundedByte(const QString &text)
{
    const auto value = parse(text);
    return value ? toByte(roundHalfEven(*value)) : std::nullopt;
}

std::optional<qint32> wholeInt(const QString &text)
{
    const auto value = parse(text);
    if (!value)
        return std::nullopt;
    const double whole = floorOf(*value);
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0))
        return std::nullopt;
    return static_cast<qint32>(whole);
}

QString displayPattern(qint64 scaled, const char *pattern)
{
    const char *point = std::strchr(pattern, '.');
    const int minIntDigits = int(std::count(pattern, point, '0'));
    const int decimals = int(std::strlen(point + 1));
    quint64 magnitude = scaled < 0 ? quint64(0) - quint64(scaled) : quint64(scaled);
    // The magnitude's digits, lowest first: the lowest `decimals` of them are the fraction, the rest
    // the whole part. One string is built: a poll's two boxes come through here on every answer.
    char digits[20];
    int count = 0;
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const auto digitAt = [&](int place) { return QLatin1Char(place < count ? digits[place] : '0'); };
    const int wholeDigits = std::max({count - decimals, minIntDigits, 1});
    const int fractionDigits = std::max(decimals, 1);
    QString text((scaled < 0 ? 1 : 0) + wholeDigits + 1 + fractionDigits, Qt::Uninitialized);
    QChar *out = text.data();
    if (scaled < 0)
        *out++ = u'-';
    for (int place = decimals + wholeDigits - 1; place >= decimals; --place)
        *out++ = digitAt(place);
    *out++ = u'.';
    // A pattern without decimals still shows one: the fraction of a whole number, 0.
    for (int place = fractionDigits - 1; place >= 0; --place)
        *out++ = place < decimals ? digitAt(place) : QLatin1Char('0');
    return text;
}

QString plainDigits(double wholeValue)
{
    const QString digits = QString::number(wholeValue, 'f', 0);
    return digits == QLatin1String("-0") ? QStringLiteral("0") : digits;
}

} // namespace numbers
