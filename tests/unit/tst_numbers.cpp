// What counts as a number in a box, the two roundings into frame bytes, and the display patterns.
#include "numbers.h"

#include <QTest>
#include <cmath>
#include <limits>

class TestNumbers : public QObject
{
    Q_OBJECT
private slots:
    // Refused rows hold 0 as a filler value, which parse() does not compare.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("value");
        const struct
        {
            // Read as UTF-8, because one row is a full-width digit one, which must not pass for an
            // ASCII 1.
            const char *text;
            bool ok;
            double value;
        } rows[] = {
            {"1", true, 1},          {" 2.5 ", true, 2.5}, {"-0.5", true, -0.5}, {"+7", true, 7},
            {".5", true, 0.5},       {"5.", true, 5},      {"1e3", true, 1000},  {"1.5E-2", true, 0.015},
            {"-.25e+1", true, -2.5}, {"007", true, 7},     {"", false, 0},       {"   ", false, 0},
            {"abc", false, 0},       {"&H10", false, 0},   {"0x10", false, 0},   {"1,000", false, 0},
            {"$5", false, 0},        {"inf", false, 0},    {"nan", false, 0},    {"1e", false, 0},
            {".", false, 0},         {"1.2.3", false, 0},  {"- 1", false, 0},    {"1 2", false, 0},
            {"１", false, 0},        {"e5", false, 0},
        };
        // The row with empty text would otherwise have no name to be reported under.
        for (const auto &r : rows)
            QTest::newRow(r.text[0] ? r.text : "empty") << QString::fromUtf8(r.text) << r.ok << r.value;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(double, value);
        const auto parsed = numbers::parse(text);
        QCOMPARE(parsed.has_value(), isNumber);
        if (isNumber)
            QCOMPARE(*parsed, value);
    }

    // The text "inf" is refused by parse, but 1e999 is a well-formed number that overflows to
    // infinity. The conversions must therefore check the range before casting, as casting infinity
    // to an integer is undefined.
    void hugeExponentIsANumberThatNoByteHolds()
    {
        QVERIFY(std::isinf(*numbers::parse(QStringLiteral("1e999"))));
        QVERIFY(!numbers::wholeByte(QStringLiteral("1e999")));
        QVERIFY(!numbers::roundedByte(QStringLiteral("-1e999")));
        QVERIFY(!numbers::wholeInt(QStringLiteral("1e999")));
    }

    void byteConversions_data()
    {
        QTest::addColumn<QString>("text");
        // -1 can stand for failure because a byte is never negative.
        QTest::addColumn<int>("whole");   // -1: fails
        QTest::addColumn<int>("rounded"); // -1: fails
        // The whole conversion cuts the fraction off and gives 2; the rounded one goes to the
        // nearest and gives 3.
        QTest::newRow("2.7") << "2.7" << 2 << 3;
        // Cutting off the fraction would give 0, yet the whole conversion fails: a negative value
        // is refused before it is cut.
        QTest::newRow("-0.5") << "-0.5" << -1 << 0; // rounds to -0, which is 0
        // A tie goes to the even neighbour, so 2.5 gives 2 while 3.5 in the next row gives 4.
        QTest::newRow("2.5") << "2.5" << 2 << 2;
        QTest::newRow("3.5") << "3.5" << 3 << 4;
        QTest::newRow("1.9") << "1.9" << 1 << 2;
        // The whole conversion takes anything below 256, but rounding reaches 256 and fails.
        QTest::newRow("255.9") << "255.9" << 255 << -1;
        QTest::newRow("255.5") << "255.5" << 255 << -1; // half to even gives 256, outside a byte
        QTest::newRow("256") << "256" << -1 << -1;
        QTest::newRow("300") << "300" << -1 << -1;
        QTest::newRow("-1") << "-1" << -1 << -1;
        QTest::newRow("abc") << "abc" << -1 << -1;
        QTest::newRow("empty") << "" << -1 << -1;
    }
    void byteConversions()
    {
        QFETCH(QString, text);
        QFETCH(int, whole);
        QFETCH(int, rounded);
        const auto w = numbers::wholeByte(text);
        const auto r = numbers::roundedByte(text);
        QCOMPARE(w ? int(*w) : -1, whole);
        QCOMPARE(r ? int(*r) : -1, rounded);
    }

    void roundHalfEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        // Only the first element names std::pair; the list's type is deduced from it and the bare
        // braces after it convert to that type.
        for (const auto &[v, r] : {std::pair{0.5, 0.0},
                                   {1.5, 2.0},
                                   {2.5, 2.0},
                                   {3.5, 4.0},
                                   {-0.5, 0.0},
                                   {-1.5, -2.0},
                                   {-2.5, -2.0},
                                   {2.4999, 2.0},
                                   {2.5001, 3.0},
                                   {50.5, 50.0},
                                   {60000.7, 60001.0},
                                   {65535.5, 65536.0}})
            QTest::newRow(qPrintable(QString::number(v))) << v << r;
    }
    void roundHalfEven()
    {
        QFETCH(double, value);
        QFETCH(double, rounded);
        // Adding 0.0 turns a negative zero into plain 0, so the row for -0.5 does not depend on
        // the sign of zero.
        QCOMPARE(numbers::roundHalfEven(value) + 0.0, rounded);
    }

    // The zeros after the point say how many of the integer's last digits are decimals, those
    // before it the least number of whole digits: -12 with #000.0000 gives -000.0012. A pattern
    // ending in the point still shows one decimal, 5 becoming 5.0. The smallest qint64 is included
    // because negating it overflows.
    void patterns_data()
    {
        QTest::addColumn<qint64>("scaled");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        const struct
        {
            qint64 v;
            const char *pattern;
            const char *text;
        } rows[] = {
            {5, "#00.00", "00.05"},      {2345, "#00.00", "23.45"},     {12345, "#00.00", "123.45"},
            {-100, "#00.00", "-01.00"},  {-35535, "#00.00", "-355.35"}, {0, "#00.00", "00.00"},
            {65535, "#00.00", "655.35"}, {5, "#0.00", "0.05"},          {-5, "#0.00", "-0.05"},
            {0, "#0.0000", "0.0000"},    {12345, "#0.0000", "1.2345"},  {65535, "#0.0000", "6.5535"},
            {123456789012, "#0.0000", "12345678.9012"}, {-12, "#000.0000", "-000.0012"},
            {std::numeric_limits<qint64>::min(), "#00.00", "-92233720368547758.08"}, {5, "#0.", "5.0"},
        };
        // The name joins value and pattern, since 5 alone occurs with three patterns.
        for (const auto &r : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(r.v).arg(QLatin1String(r.pattern))))
                << r.v << QString::fromLatin1(r.pattern) << QString::fromLatin1(r.text);
    }
    void patterns()
    {
        QFETCH(qint64, scaled);
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        // The temporary Latin-1 array lives until the call has returned, so the pointer into it
        // stays valid that long.
        QCOMPARE(numbers::displayPattern(scaled, pattern.toLatin1().constData()), text);
    }

    void plainDigitsNeverUseExponents()
    {
        // 1e20 is beyond qint64, so the digits cannot come from a cast to an integer.
        QCOMPARE(numbers::plainDigits(1e20), QStringLiteral("100000000000000000000"));
        // The sign of a negative zero must not be shown.
        QCOMPARE(numbers::plainDigits(-0.0), QStringLiteral("0"));
        QCOMPARE(numbers::plainDigits(-121), QStringLiteral("-121"));
    }
};

// No application object is created, so the functions tested here have to work without one.
QTEST_APPLESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
