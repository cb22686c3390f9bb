// What a parameter write sends for the text typed in its row, and how a read is shown.
#include "registervalues.h"
#include "soilreading.h"
#include "twopoint.h"

#include <QTest>

// Table-driven checks of how register values turn into text and back, of the two-point calculation
// and of picking soil measurements out of raw frames. Qt Test pairs each slot with the _data slot
// of the same name and runs it once per row, so the QFETCH names and types must match the columns.
// Optional results are compared as ints, with -1 for an absent value. The slots share no state and
// may run in any order.
class TestRegisterValues : public QObject
{
    Q_OBJECT
private slots:
    void writeValue_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("sent"); // -1: refused
        // Row 0 is scaled by 10000, so "1.2345" sends 12345 and "7" is refused because 70000 does
        // not fit 16 bits. Ties go to the even number: "2.5" gives 2, "3.5" gives 4, and "65535.5"
        // rounds to 65536 and is refused. Negatives wrap modulo 65536, so "-0.5" in row 0 is -5000
        // and sends 60536, and "-65535" sends 1. A negative text that rounds to zero, such as
        // "-0.3" in row 2, is refused, while "0.00005" in row 0 sends 0.
        const struct
        {
            int row;
            const char *text;
            int sent;
        } rows[] = {
            {0, "1.0000", 10000}, {0, "5", 50000},     {0, "1.2345", 12345}, {0, "0.00005", 0},
            {0, "7", -1},         {0, "-0.5", 60536},  {1, "-1", 65535},     {2, "2.5", 2},
            {2, "3.5", 4},        {2, "65535", 65535}, {2, "-65535", 1},     {2, "65535.5", -1},
            {2, "-65536", -1},    {2, "50", 50},       {2, "-0.3", -1},      {2, "-0.5", -1},
            {3, "1", 1},          {4, "10000", 10000}, {5, "5000", 5000},    {10, "2", 2},
            {2, "abc", -1},       {2, "", -1},         {2, "1e999", -1},     {2, "-1e999", -1},
        };
        // The row number and the text both go into the name, so a failure shows its input even
        // when the text is empty.
        for (const auto &r : rows)
            QTest::newRow(qPrintable(QStringLiteral("row %1 '%2'").arg(r.row).arg(QLatin1String(r.text))))
                << r.row << QString::fromLatin1(r.text) << r.sent;
    }
    void writeValue()
    {
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(int, sent);
        const auto value = registers::writeValue(row, text);
        // A sent value lies in 0 to 65535, so -1 cannot be mistaken for one.
        QCOMPARE(value ? int(*value) : -1, sent);
    }

    // Target 0 shows four decimals, targets 7 to 9 show two with at least two digits before the
    // point, and the others here show the plain number. Reads are unsigned: 65535 in row 0 is
    // "6.5535", not "-0.0001", so a negative that was typed does not come back with its sign.
    void readText_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("row 0 12345") << 0 << 12345 << "1.2345";
        QTest::newRow("row 0 0") << 0 << 0 << "0.0000";
        QTest::newRow("row 0 65535") << 0 << 65535 << "6.5535";
        QTest::newRow("row 1 65535") << 1 << 65535 << "65535";
        QTest::newRow("row 10 2") << 10 << 2 << "2";
        QTest::newRow("row 5 0") << 5 << 0 << "0";
        QTest::newRow("RA 12324") << 7 << 12324 << "123.24";
        QTest::newRow("RB 500") << 8 << 500 << "05.00";
        QTest::newRow("voltage 0") << 9 << 0 << "00.00";
        QTest::newRow("voltage 65535") << 9 << 65535 << "655.35";
    }
    void readText()
    {
        QFETCH(int, target);
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(registers::readText(qint16(target), quint16(value)), text);
    }

    // Write registers lie two apart: row 10 is 0x0A00 + 2 * 10 = 0x0A14. Read offsets lie one
    // apart and start at 2. RA and RB share offset 8, so the offset alone does not tell which of
    // them was read.
    void registerMap()
    {
        QCOMPARE(registers::writeRegister(0), quint16(0x0A00));
        QCOMPARE(registers::writeRegister(10), quint16(0x0A14));
        QCOMPARE(registers::readOffset(0), 2);
        QCOMPARE(registers::readOffset(10), 12);
        QCOMPARE(registers::readOffset(registers::TargetRA), 8);
        QCOMPARE(registers::readOffset(registers::TargetRB), 8);
        QCOMPARE(registers::readOffset(registers::TargetVoltage), 9);
    }

    // The slopes fit (RH - RL) / (RA - RB) * 10000, cut rather than rounded: RB 99.7 gives 23.24 /
    // 23.54 * 10000 = 9872.56, so "9872". The offsets fit 5000 + (RL - RB) * 100, cut as well. A
    // result other than Ok leaves both texts empty.
    void twoPoint_data()
    {
        QTest::addColumn<QString>("RH");
        QTest::addColumn<QString>("RL");
        QTest::addColumn<QString>("RA");
        QTest::addColumn<QString>("RB");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("slope");
        QTest::addColumn<QString>("offset");
        using S = TwoPointResult::Status;
        QTest::newRow("defaults") << "123.24"
                                  << "100"
                                  << "0"
                                  << "0" << int(S::ZeroDivisor) << ""
                                  << "";
        QTest::newRow("nominal") << "123.24"
                                 << "100"
                                 << "123.24"
                                 << "100" << int(S::Ok) << "10000"
                                 << "5000";
        // The offset is 4969 and not 4970 because -0.3 held as a float lies slightly below -0.3,
        // which puts the sum just under 4970 before it is cut.
        QTest::newRow("RB 100.3") << "123.24"
                                  << "100"
                                  << "123.5"
                                  << "100.3" << int(S::Ok) << "10017"
                                  << "4969";
        QTest::newRow("RB 99.7") << "123.24"
                                 << "100"
                                 << "123.24"
                                 << "99.7" << int(S::Ok) << "9872"
                                 << "5030";
        QTest::newRow("RB 101.2") << "123.24"
                                  << "100"
                                  << "123.24"
                                  << "101.2" << int(S::Ok) << "10544"
                                  << "4879";
        QTest::newRow("RL-RB 1.5") << "123.24"
                                   << "100"
                                   << "123.24"
                                   << "98.5" << int(S::Ok) << "9393"
                                   << "5150";
        // A negative divisor, here 90 - 100 = -10, is reported with the same status as a zero one.
        QTest::newRow("RA below RB") << "123.24"
                                     << "100"
                                     << "90"
                                     << "100" << int(S::ZeroDivisor) << ""
                                     << "";
        // 100 / 1 * 10000 is far above 65535, yet the status is Ok and the slope text is neither
        // clamped nor wrapped.
        QTest::newRow("beyond caption range") << "200"
                                              << "100"
                                              << "101"
                                              << "100" << int(S::Ok) << "1000000"
                                              << "5000";
        QTest::newRow("not a number") << "abc"
                                      << "100"
                                      << "123.24"
                                      << "100" << int(S::InvalidInput) << ""
                                      << "";
        QTest::newRow("empty RB") << "123.24"
                                  << "100"
                                  << "123.24"
                                  << "" << int(S::InvalidInput) << ""
                                  << "";
        // The divisor is above zero, but 100 / 1e-320 overflows a double, so the input counts as
        // invalid and not as a zero divisor.
        QTest::newRow("divisor near 0") << "200"
                                        << "100"
                                        << "1e-320"
                                        << "0" << int(S::InvalidInput) << ""
                                        << "";
        // The slope, about -1e304, still fits a double; the offset, near 1e300, does not fit a
        // float, and that alone makes the input invalid.
        QTest::newRow("offset past float") << "1"
                                           << "1e300"
                                           << "2"
                                           << "1" << int(S::InvalidInput) << ""
                                           << "";
        // 1e24 has no exact double, so the text spells out all the digits of the nearest one
        // instead of using an exponent.
        QTest::newRow("huge slope digits") << "1e20"
                                           << "0"
                                           << "1"
                                           << "0" << int(S::Ok) << "999999999999999983222784"
                                           << "5000";
    }
    void twoPoint()
    {
        QFETCH(QString, RH);
        QFETCH(QString, RL);
        QFETCH(QString, RA);
        QFETCH(QString, RB);
        QFETCH(int, status);
        QFETCH(QString, slope);
        QFETCH(QString, offset);
        // The braces fill the inputs by position, so the order RH, RL, RA, RB matters.
        const TwoPointResult result = computeTwoPoint({RH, RL, RA, RB});
        QCOMPARE(int(result.status), status);
        QCOMPARE(result.slopeText, slope);
        QCOMPARE(result.offsetText, offset);
    }
    // Measurements by register number, whatever register the read started at. Rows are named by
    // the request; -1 is a register the answer does not give.
    void soilReading_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("moisture");
        QTest::addColumn<int>("temperature");
        auto row = [](const char *request, const char *answer, int moisture, int temperature,
                      const char *name = nullptr) {
            // fromHex skips the spaces that group the words. Rows that repeat a request need a
            // name of their own to be told apart.
            QTest::newRow(name ? name : request) << QByteArray::fromHex(request) << QByteArray::fromHex(answer)
                                                 << moisture << temperature;
        };
        // The request reads two registers from 0: 0x0929 is 2345, the moisture, and 0x0A28 is
        // 2600, the temperature, both in hundredths.
        row("010300000002C40B", "0103040929 0A28 0000", 2345, 2600);
        // Starting at 1, the first word is the temperature, whichever box it lands in.
        row("01030001000295CB", "0103040A28 3039 0000", -1, 2600);
        // A parameter register after the temperature is not a measurement.
        row("010300010003540B", "0103060A28 3039 0000 0000", -1, 2600);
        // Only register 0 was asked for, so there is a moisture and no temperature.
        row("010300000001840A", "0103020929 0000", 2345, -1);
        // The sign rule: a temperature word above 30000 is negative, a moisture word never.
        row("010300000002C40B", "010304FFFF FECA 0000", 65535, -310, "010304fffffeca: sign rule");
        // 0x7530 is exactly 30000, the last temperature word taken as positive. In the row before,
        // 0xFECA is 65226 - 65536 = -310.
        row("010300000002C40B", "0103047530 7530 0000", 30000, 30000, "01030475307530: 30000 is positive");
        // The answer stops short of the temperature's word.
        row("010300000002C40B", "0103040929 0A", 2345, -1, "0103040929 0a: cut short");
        // The byte count says two bytes though four came.
        row("010300000002C40B", "0103020929 0A28 0000", 2345, -1, "0103020929 0a28: byte count of two");
    }
    void soilReading()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QFETCH(int, moisture);
        QFETCH(int, temperature);
        const auto reading = ::soilReading(request, answer);
        // This must come before the reading is dereferenced; a failed QVERIFY leaves the slot.
        QVERIFY(reading);
        QCOMPARE(reading->moistureCenti.value_or(-1), moisture);
        // A real temperature of -1, the word FFFF, would look the same as a missing one here, so
        // rows should not use it.
        QCOMPARE(reading->temperatureCenti.value_or(-1), temperature);
    }
    // With neither measurement to give, the result is no reading at all, not one with both values
    // unset.
    void soilReadingNone_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("from register 2") << QByteArray::fromHex("0103000200026400")
                                         << QByteArray::fromHex("01030400010002 0000");
        // The echo carries register 0 and 0x0929, which would pass for a moisture of 2345;
        // function 06 marks it as a write.
        QTest::newRow("a write's echo") << QByteArray::fromHex("010600000929 0000")
                                        << QByteArray::fromHex("010600000929 0000");
        QTest::newRow("no answer") << QByteArray::fromHex("010300000002C40B") << QByteArray();
        // The answer ends after a byte count of zero, so there is no word to take.
        QTest::newRow("no words") << QByteArray::fromHex("010300000002C40B") << QByteArray::fromHex("010300");
    }
    void soilReadingNone()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QVERIFY(!::soilReading(request, answer));
    }
    // The sign stands ahead of the padded digits: -310 is "-03.10".
    void readingText()
    {
        QCOMPARE(SoilReading::text(2345), QStringLiteral("23.45"));
        QCOMPARE(SoilReading::text(-310), QStringLiteral("-03.10"));
        QCOMPARE(SoilReading::text(5), QStringLiteral("00.05"));
    }
};

// No application object is created, so nothing tested here may depend on an event loop.
QTEST_APPLESS_MAIN(TestRegisterValues)
#include "tst_registervalues.moc"
