// Any text an operator can type, through the number rule and everything computed from it: nothing
// crashes, the same text always converts the same way, and a conversion accepts exactly the numbers
// whose rounded value lies in its range, giving that value. The roundings are checked against the
// C library's, not against the program's own helpers.
#include "fuzzcheck.h"
#include "numbers.h"
#include "registervalues.h"
#include "twopoint.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

bool sameBits(std::optional<double> a, std::optional<double> b)
{
    return a.has_value() == b.has_value() && (!a || std::memcmp(&*a, &*b, sizeof(double)) == 0);
}

// Accepted exactly when the text is a number whose rounding lies in [low, high], and then gives it.
template <typename T>
void checkConversion(const std::optional<T> &converted, const std::optional<T> &again,
                     const std::optional<double> &parsed, double (*round)(double), double low, double high)
{
    FUZZ_CHECK(converted == again);
    const bool inRange = parsed && round(*parsed) >= low && round(*parsed) <= high;
    FUZZ_CHECK(converted.has_value() == inRange);
    if (converted)
        FUZZ_CHECK(double(*converted) == round(*parsed));
}

// nearbyint in the default rounding mode takes a half to the even neighbour.
double nearestEven(double value)
{
    return std::nearbyint(value);
}

double down(double value)
{
    return std::floor(value);
}

void checkNumberText(const QString &text)
{
    const auto parsed = numbers::parse(text);
    FUZZ_CHECK(sameBits(parsed, numbers::parse(text)));
    if (parsed) {
        FUZZ_CHECK(!std::isnan(*parsed));
        // The C library's reading in the C locale, whatever locale this process runs in (equal as
        // numbers: an underflow may come back as 0 where the C library keeps the sign, -0).
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        const QByteArray latin = text.trimmed().toLatin1();
        FUZZ_CHECK(*parsed == strtod_l(latin.constData(), nullptr, cLocale));
    }

    checkConversion(numbers::wholeByte(text), numbers::wholeByte(text), parsed, down, 0, 255);
    checkConversion(numbers::roundedByte(text), numbers::roundedByte(text), parsed, nearestEven, 0, 255);
    checkConversion(numbers::wholeInt(text), numbers::wholeInt(text), parsed, down, -2147483648.0,
                    2147483647.0);

    for (const int row : registers::Rows) {
        const auto value = registers::writeValue(row, text);
        FUZZ_CHECK(value == registers::writeValue(row, text));
        if (value)
            FUZZ_CHECK(parsed && std::fabs(*parsed) < 65536);
        // A whole number within 16 bits needs no rounding in any precision: it goes out as itself,
        // a negative one as its two's complement.
        if (row != 0 && parsed && *parsed == std::floor(*parsed) && std::fabs(*parsed) <= 65535) {
            const double expected = *parsed < 0 ? *parsed + 65536 : *parsed;
            FUZZ_CHECK(value && double(*value) == expected);
        }
    }

    if (parsed && std::isfinite(*parsed)) {
        const QString digits = numbers::plainDigits(std::floor(*parsed));
        static const QRegularExpression plain(QStringLiteral("^-?[0-9]+$"));
        FUZZ_CHECK(plain.match(digits).hasMatch());
        FUZZ_CHECK(std::strtod(digits.toLatin1().constData(), nullptr) == std::floor(*parsed) + 0.0);
    }
}

// The four resistances, one per line of the input; missing lines are empty boxes.
void checkTwoPoint(const QString &text)
{
    const QStringList lines = text.split(u'\n');
    const auto line = [&](int i) { return i < lines.size() ? lines[i] : QString(); };
    const TwoPointTexts texts{line(0), line(1), line(2), line(3)};
    const TwoPointResult result = computeTwoPoint(texts);
    const TwoPointResult again = computeTwoPoint(texts);
    FUZZ_CHECK(result.status == again.status && result.slopeText == again.slopeText &&
               result.offsetText == again.offsetText);

    const auto rh = numbers::parse(texts.RH), rl = numbers::parse(texts.RL);
    const auto ra = numbers::parse(texts.RA), rb = numbers::parse(texts.RB);
    const bool allNumbers = rh && rl && ra && rb;
    if (!allNumbers) {
        FUZZ_CHECK(result.status == TwoPointResult::Status::InvalidInput);
        return;
    }
    switch (result.status) {
    case TwoPointResult::Status::ZeroDivisor:
        FUZZ_CHECK(!(*ra - *rb > 0));
        break;
    case TwoPointResult::Status::Ok: {
        FUZZ_CHECK(*ra - *rb > 0);
        const auto slope = numbers::parse(result.slopeText);
        const auto offset = numbers::parse(result.offsetText);
        FUZZ_CHECK(slope && offset && std::isfinite(*slope) && std::isfinite(*offset));
        FUZZ_CHECK(*slope == std::floor((*rh - *rl) / (*ra - *rb) * 10000));
        FUZZ_CHECK(*offset == std::floor(*offset));
        break;
    }
    case TwoPointResult::Status::InvalidInput:
        break;
    }
}

// "#00.00" and its kind: sign, at least minIntDigits before the point, exactly `decimals` after it,
// and the digits together spell the magnitude.
void checkPattern(qint64 scaled, const char *pattern, int minIntDigits, int decimals)
{
    const QString text = numbers::displayPattern(scaled, pattern);
    FUZZ_CHECK(text == numbers::displayPattern(scaled, pattern));
    static const QRegularExpression twoDecimals(QStringLiteral("^(-?)([0-9]+)\\.([0-9]{2})$"));
    static const QRegularExpression fourDecimals(QStringLiteral("^(-?)([0-9]+)\\.([0-9]{4})$"));
    FUZZ_CHECK(decimals == 2 || decimals == 4);
    const auto match = (decimals == 2 ? twoDecimals : fourDecimals).match(text);
    FUZZ_CHECK(match.hasMatch());
    FUZZ_CHECK(match.captured(1).isEmpty() == (scaled >= 0));
    FUZZ_CHECK(match.captured(2).size() >= minIntDigits);
    QString digits = match.captured(2) + match.captured(3);
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    const quint64 magnitude = scaled < 0 ? ~quint64(scaled) + 1 : quint64(scaled);
    FUZZ_CHECK(digits == QString::number(magnitude));
}

} // namespace

// The locale of the environment, as QApplication adopts it on Unix: run the target under
// LC_ALL=de_DE.UTF-8 (or any decimal-comma locale) to fuzz the number rule where it once failed.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::setlocale(LC_ALL, "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FUZZ_CHECK(std::fegetround() == FE_TONEAREST);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    checkNumberText(text);
    checkTwoPoint(text);

    qint64 scaled = 0;
    std::memcpy(&scaled, data, size < sizeof scaled ? size : sizeof scaled);
    for (const qint64 value : {scaled, qint64(quint16(scaled)), qint64(qint16(scaled))}) {
        checkPattern(value, "#00.00", 2, 2);
        checkPattern(value, "#0.00", 1, 2);
        checkPattern(value, "#0.0000", 1, 4);
    }
    for (qint16 target = 0; target <= registers::TargetVoltage + 1; ++target) {
        const QString shown = registers::readText(target, quint16(scaled));
        FUZZ_CHECK(shown == registers::readText(target, quint16(scaled)));
        FUZZ_CHECK(numbers::parse(shown).has_value());
    }
    return 0;
}
