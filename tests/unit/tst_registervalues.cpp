// What a parameter write sends for the text typed in its row, and how a read is shown.
#include "registervalues.h"
#include "twopoint.h"

#include <QTest>

class TestRegisterValues : public QObject
{
    Q_OBJECT
private slots:
    void writeValue_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("sent"); // -1: refused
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
        QCOMPARE(value ? int(*value) : -1, sent);
    }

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
        QTest::newRow("RA below RB") << "123.24"
                                     << "100"
                                     << "90"
                                     << "100" << int(S::ZeroDivisor) << ""
                                     << "";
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
        QTest::newRow("divisor near 0") << "200"
                                        << "100"
                                        << "1e-320"
                                        << "0" << int(S::InvalidInput) << ""
                                        << "";
        QTest::newRow("offset past float") << "1"
                                           << "1e300"
                                           << "2"
                                           << "1" << int(S::InvalidInput) << ""
                                           << "";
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
        const TwoPointResult result = computeTwoPoint({RH, RL, RA, RB});
        QCOMPARE(int(result.status), status);
        QCOMPARE(result.slopeText, slope);
        QCOMPARE(result.offsetText, offset);
    }
};

QTEST_APPLESS_MAIN(TestRegisterValues)
#include "tst_registervalues.moc"
