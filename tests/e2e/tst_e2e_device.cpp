// The device commands end to end against the simulated sensor: a parameter row written and read
// back, the address found through 250 and changed, and the calibration frame's register reads.
#include "e2efixture.h"
#include "linelink.h"
#include "skiporfail.h"

#include <QTest>

// Drives the program's window against the simulated sensor and checks both ends of each exchange:
// the bytes the simulator logged and the text the window then shows. A test starts its own
// E2EFixture, fills boxes by name, clicks a button and waits for one more serial event before it
// looks at anything. That wait has to come first, because the log's last entries and the boxes
// belong to the new exchange only once its answer has been handled. The paired _data slots supply
// the rows, while the two address tests carry their values inline.
class TestE2EDevice : public QObject
{
    Q_OBJECT
private:
    // An upper bound, not a delay: qWaitFor() returns as soon as its condition holds, so the full
    // time is spent only when no answer comes.
    static constexpr int Patience = 10000; // ms

    // Clicks the button and waits until the window has handled one more serial event.
    static bool clickAndWaitForAnswer(E2EFixture &f, const QString &button)
    {
        // Counted before the click, so an event handled while click() is still running also
        // satisfies the wait. Counting afterwards could miss it and wait for a second event that
        // never comes.
        const int before = f.seen().size();
        f.click(button);
        return QTest::qWaitFor([&] { return f.seen().size() > before; }, Patience);
    }

    // The CRC is the last two bytes, logged as " XX XX", which is six characters. An eight-byte
    // request is 23 characters long and leaves 17, the first six bytes. A shorter line is not
    // guarded against, so pass whole frames.
    static QString withoutCrc(const QString &logLine) { return logLine.left(logLine.size() - 6); }

private slots:
    void init()
    {
        if (!E2EFixture::haveSocat())
            SKIP_OR_FAIL_UNDER_CI("socat is not installed");
    }

    void parameterWriteThenRead_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("write"); // the request as the simulator logs it, CRC left off
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("shown");
        // Row n is written at register 0x0A00 + 2n but read back from register n + 2, so the two
        // requests differ in more than the function code. Here 1.2345 times 10000 is 12345, which
        // is 30 39 in hex, and the read divides it again.
        QTest::newRow("row 0 scaled by 10000") << 0 << "1.2345"
                                               << "01 06 0A 00 30 39"
                                               << "01 03 00 02 00 01"
                                               << "1.2345";
        // The one row that does not come back as typed: -1 goes out as FF FF, and the read shows
        // the same sixteen bits unsigned, as 65535.
        QTest::newRow("row 1 negative as two's complement") << 1 << "-1"
                                                            << "01 06 0A 02 FF FF"
                                                            << "01 03 00 03 00 01"
                                                            << "65535";
        QTest::newRow("row 2") << 2 << "1234"
                               << "01 06 0A 04 04 D2"
                               << "01 03 00 04 00 01"
                               << "1234";
        QTest::newRow("row 3") << 3 << "500"
                               << "01 06 0A 06 01 F4"
                               << "01 03 00 05 00 01"
                               << "500";
        QTest::newRow("row 4 in the calibration frame") << 4 << "12000"
                                                        << "01 06 0A 08 2E E0"
                                                        << "01 03 00 06 00 01"
                                                        << "12000";
        QTest::newRow("row 5 in the calibration frame") << 5 << "5100"
                                                        << "01 06 0A 0A 13 EC"
                                                        << "01 03 00 07 00 01"
                                                        << "5100";
        // Follows the same rule as the low rows: 0x0A00 + 20 is 0A 14, and 10 + 2 is register 0C.
        QTest::newRow("row 10 at register 12") << 10 << "4"
                                               << "01 06 0A 14 00 04"
                                               << "01 03 00 0C 00 01"
                                               << "4";
    }
    void parameterWriteThenRead()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, write);
        QFETCH(QString, read);
        QFETCH(QString, shown);
        E2EFixture f;
        QString error;
        QVERIFY2(f.start({}, &error), qPrintable(error));
        const QString box = QStringLiteral("txtsetValue_%1").arg(row);
        // Has the fixture record this box with each serial event it sees.
        f.watch({box});

        f.type(box, typed);
        QVERIFY(clickAndWaitForAnswer(f, QStringLiteral("cmdSet_%1").arg(row)));
        QCOMPARE(withoutCrc(f.simLog("rx").last()), write);
        // txtCommand ends in a space after the last byte, which the log line lacks, hence
        // trimmed().
        QCOMPARE(f.text("txtCommand").trimmed(), f.simLog("rx").last());
        QCOMPARE(f.simLog("tx").last(), f.simLog("rx").last()); // the sensor echoes a write
        QCOMPARE(f.text("txtState"), E2EFixture::shownAs(f.simLog("tx").last()));
        QCOMPARE(f.light(), Light::Connected);

        // Emptied first, so only the read can put the value back.
        f.type(box, QString());
        // The expected count inside the helper starts from the event of the write, so this waits
        // for the read's own answer.
        QVERIFY(clickAndWaitForAnswer(f, QStringLiteral("cmdREAD_%1").arg(row)));
        QCOMPARE(withoutCrc(f.simLog("rx").last()), read);
        QCOMPARE(f.text(box), shown);
        QCOMPARE(f.text("txtState"), E2EFixture::shownAs(f.simLog("tx").last()));
        QCOMPARE(f.light(), Light::Connected);
        QCOMPARE(f.seen().size(), 2);
        // Despite its name the label counts serial events, not errors: one for the write and one
        // for the read make 2 in a faultless run.
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("2"));
        QVERIFY(f.messages.shown.isEmpty());
    }

    void addressReadThrough250()
    {
        E2EFixture f;
        QString error;
        QVERIFY2(f.start({"--address", "7", "--reg", "0=4321", "--reg", "1=1875"}, &error),
                 qPrintable(error));
        // The window starts out at address 1 while the sensor is at 7, so a 7 found below can only
        // have come from the answer.
        QCOMPARE(f.text("txtStationID"), QStringLiteral("1"));
        QVERIFY(clickAndWaitForAnswer(f, "cmdReadAdd"));
        // FA is 250. The sensor answers this request under its own address, so the first byte of
        // the answer, 07, is what the two address boxes take.
        QCOMPARE(f.simLog("rx").last(), QStringLiteral("FA 03 00 00 00 01 91 81"));
        QVERIFY(f.simLog("tx").last().startsWith(QStringLiteral("07 03 02 ")));
        QCOMPARE(f.text("txtSetID_0"), QStringLiteral("7"));
        QCOMPARE(f.text("txtStationID"), QStringLiteral("7"));

        // Every later request goes to the address found.
        QVERIFY(clickAndWaitForAnswer(f, "comDoOnce"));
        QCOMPARE(f.simLog("rx").last(), QStringLiteral("07 03 00 00 00 02 C4 6D"));
        // The poll reads two registers and shows hundredths: 4321 becomes 43.21 and 1875 becomes
        // 18.75.
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("43.21"));
        QCOMPARE(f.text("txtValue_1"), QStringLiteral("18.75"));
        QVERIFY(f.messages.shown.isEmpty());
    }

    void addressChangeThenPollAtTheNewAddress()
    {
        E2EFixture f;
        QString error;
        QVERIFY2(f.start({"--reg", "0=4321", "--reg", "1=1875"}, &error), qPrintable(error));
        // The first box holds the present address and the second the new one; the change request
        // is sent to the first.
        f.type("txtSetID_0", "1");
        f.type("txtSetID_1", "9");
        QVERIFY(clickAndWaitForAnswer(f, "cmdChangeID"));
        // Still addressed to 01, since the sensor moves only on handling it. The new address 9 is
        // the value written to register 0B 00.
        QCOMPARE(withoutCrc(f.simLog("rx").last()), QStringLiteral("01 06 0B 00 00 09"));
        // Compares the whole list, so a second change of address, or none, fails as well.
        QCOMPARE(f.simLog("address"), QStringList{"9"});
        QCOMPARE(f.text("txtSetID_0"), QStringLiteral("9"));
        QCOMPARE(f.text("txtStationID"), QStringLiteral("9"));

        QVERIFY(clickAndWaitForAnswer(f, "comDoOnce"));
        QCOMPARE(f.simLog("rx").last(), QStringLiteral("09 03 00 00 00 02 C5 43"));
        // 04 is the byte count, two registers of two bytes each, now under address 09.
        QVERIFY(f.simLog("tx").last().startsWith(QStringLiteral("09 03 04 ")));
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("43.21"));
        QCOMPARE(f.text("txtValue_1"), QStringLiteral("18.75"));
        QVERIFY(f.messages.shown.isEmpty());
    }

    void calibrationReads_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("shown");
        // RA and RB send the same request for register 8, so the answer cannot tell them apart.
        // The button pressed decides the box, and the loop at the end of the test catches a value
        // put in the wrong one. 10850 is shown as 108.50.
        QTest::newRow("RA from register 8") << "cmdRead0"
                                            << "txtRA"
                                            << "01 03 00 08 00 01"
                                            << "108.50";
        QTest::newRow("RB from register 8") << "txtRead100"
                                            << "txtRB"
                                            << "01 03 00 08 00 01"
                                            << "108.50";
        QTest::newRow("voltage from register 9") << "cmdVoltage"
                                                 << "txtReadV"
                                                 << "01 03 00 09 00 01"
                                                 << "12.34";
    }
    void calibrationReads()
    {
        QFETCH(QString, button);
        QFETCH(QString, box);
        QFETCH(QString, read);
        QFETCH(QString, shown);
        E2EFixture f;
        QString error;
        QVERIFY2(f.start({"--reg", "8=10850", "--reg", "9=1234"}, &error), qPrintable(error));
        QVERIFY(clickAndWaitForAnswer(f, button));
        QCOMPARE(withoutCrc(f.simLog("rx").last()), read);
        QCOMPARE(f.text(box), shown);
        QCOMPARE(f.light(), Light::Connected);
        // The other read targets keep their start text.
        for (const QString &other :
             {QStringLiteral("txtRA"), QStringLiteral("txtRB"), QStringLiteral("txtReadV")}) {
            if (other != box)
                QCOMPARE(f.text(other), QStringLiteral("0"));
        }
    }
};

// QTEST_MAIN rather than the guiless form, because the fixture works on a real window.
QTEST_MAIN(TestE2EDevice)
#include "tst_e2e_device.moc"
