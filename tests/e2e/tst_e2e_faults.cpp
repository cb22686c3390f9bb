// The simulated sensor misbehaving on purpose: stray bytes, short, dropped, damaged and late answers.
// Answers are never checked for CRC, length or address; the receive event fires once the waiting
// bytes reach the threshold and the branch of the request outstanding at that moment takes them.
// After every fault the program must still be running, answering and idle.
#include "crc16.h"
#include "e2efixture.h"
#include "qseriallink.h"
#include "seriallink.h"

#include <QRegularExpression>
#include <QTest>

Q_DECLARE_METATYPE(Light)

class TestE2EFaults : public QObject
{
    Q_OBJECT
private:
    static constexpr int Patience = 10000; // ms

    static QStringList sensorValues() { return {"--reg", "0=3456", "--reg", "1=-250"}; }

    static void verifyIdle()
    {
        const double share = E2EFixture::cpuShareOver(500);
        QVERIFY2(share < 0.3, qPrintable(QStringLiteral("CPU share %1 while idle").arg(share)));
    }

private slots:
    void init()
    {
        if (!E2EFixture::haveSocat())
            QSKIP("socat is not installed; scripts/test installs it");
    }

    // The sensor answers 01 03 04 0D 80 FF 06 38 85 (34.56 and -2.50) to each poll, with the fault
    // of the row on it.
    void faultyAnswerToAPoll_data()
    {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<int>("events");         // serial events the answer raises
        QTest::addColumn<int>("buffered");       // bytes left waiting below the threshold
        QTest::addColumn<QStringList>("values"); // txtValue_0..3 afterwards
        QTest::addColumn<Light>("light");
        const QStringList untouched{"0", "0", "0", "0"};
        // One byte ahead shifts everything: byte 2 (03) is taken as the byte count, so only the
        // word 04 0D is decoded, into the moisture box.
        QTest::newRow("one stray byte") << QStringList{"--stray", "AA"} << 1 << 0
                                        << QStringList{"10.37", "0", "0", "0"} << Light::Connected;
        // Byte 2 is 01 now: a byte count that holds no whole word, so nothing is decoded.
        QTest::newRow("two stray bytes")
            << QStringList{"--stray", "FF 00"} << 1 << 0 << untouched << Light::Connected;
        // Stray bytes that look like an answer's head are decoded as one: 01 03 and 04 0D.
        QTest::newRow("stray answer head") << QStringList{"--stray", "01 03 04"} << 1 << 0
                                           << QStringList{"02.59", "10.37", "0", "0"} << Light::Connected;
        // A byte count of 255 reads on only as far as whole words arrived: 01 03, 04 0D, 80 FF
        // (above 30000, so negative) and 06 38, the last of them half data, half CRC.
        QTest::newRow("stray byte count past the end")
            << QStringList{"--stray", "00 00 FF"} << 1 << 0
            << QStringList{"02.59", "10.37", "-325.13", "15.92"} << Light::Connected;
        // Five of nine bytes never reach the threshold: no event, the poll stays outstanding.
        QTest::newRow("truncated to 5 bytes")
            << QStringList{"--truncate", "5"} << 0 << 5 << untouched << Light::Yellow;
        QTest::newRow("answer dropped") << QStringList{"--drop", "1"} << 0 << 0 << untouched << Light::Yellow;
    }
    void faultyAnswerToAPoll()
    {
        QFETCH(QStringList, fault);
        QFETCH(int, events);
        QFETCH(int, buffered);
        QFETCH(QStringList, values);
        QFETCH(Light, light);
        E2EFixture f;
        f.watch({"txtValue_0", "txtValue_1", "txtValue_2", "txtValue_3"});
        QString error;
        QVERIFY2(f.start(sensorValues() + fault, &error), qPrintable(error));

        f.click("comDoOnce");
        QTRY_COMPARE_WITH_TIMEOUT(f.simLog("tx").size() + f.simLog("drop").size(), 1, Patience);
        // Once the sensor has sent, the window's state settles where the row says.
        QTRY_VERIFY_WITH_TIMEOUT(f.seen().size() == events && f.serial().arrivedCount() == buffered,
                                 Patience);

        const QStringList tx = f.simLog("tx");
        QCOMPARE(f.state().eventCount, events);
        QCOMPARE(f.text("lblErrCounter"), QString::number(events));
        QCOMPARE(f.text("txtState"), events ? E2EFixture::shownAs(tx.first()) : QString());
        if (events)
            QCOMPARE(f.seen().first().boxes, values);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(f.text(QStringLiteral("txtValue_%1").arg(i)), values.at(i));
        QCOMPARE(f.light(), light);
        QVERIFY(f.messages.shown.isEmpty());
        verifyIdle();
        QCOMPARE(f.seen().size(), events); // nothing more came while idle

        // Still talking: the next poll goes out and its answer is handled the same way.
        f.click("comDoOnce");
        QTRY_COMPARE_WITH_TIMEOUT(f.simLog("rx").size(), 2, Patience);
        QTRY_COMPARE_WITH_TIMEOUT(f.simLog("tx").size() + f.simLog("drop").size(), 2, Patience);
        QTRY_VERIFY_WITH_TIMEOUT(f.seen().size() == 2 * events && f.serial().arrivedCount() == buffered,
                                 Patience);
        QCOMPARE(f.text("txtCommand"), QStringLiteral("01 03 00 00 00 02 C4 0B "));
    }

    // No CRC check by design: a damaged answer is shown and decoded like a good one.
    void wrongCrcIsShownAndDecoded()
    {
        E2EFixture f;
        QString error;
        QVERIFY2(f.start(sensorValues() << "--bad-crc", &error), qPrintable(error));
        f.click("comDoOnce");
        QTRY_COMPARE_WITH_TIMEOUT(f.seen().size(), 1, Patience);

        const QString sent = f.simLog("tx").first();
        const QByteArray wire = QByteArray::fromHex(sent.toLatin1());
        QCOMPARE(wire.size(), 9);
        const quint16 carried = quint16(quint8(wire[7]) | quint8(wire[8]) << 8);
        QVERIFY(crc16Value(wire.left(7)) != carried); // the fault really is on the line
        QCOMPARE(f.text("txtState"), E2EFixture::shownAs(sent));
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("34.56"));
        QCOMPARE(f.text("txtValue_1"), QStringLiteral("-02.50"));
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("1"));
        QCOMPARE(f.light(), Light::Connected);
        verifyIdle();
    }

    // A poll answered late, after a parameter read has been sent: the read's threshold (7) is
    // below the poll answer's length (9), so the poll's answer raises the event and the read's
    // branch takes its first word (the moisture) as row 2's value. The read's own answer follows
    // and puts the right value in.
    void lateAnswerIsTakenByTheNextRequest()
    {
        E2EFixture f;
        f.watch({"txtValue_0", "txtValue_1", "txtsetValue_2"});
        QString error;
        const QStringList late{"--reg", "4=1500", "--delay-ms", "800"};
        QVERIFY2(f.start(sensorValues() + late, &error), qPrintable(error));
        f.click("comDoOnce");
        QTRY_COMPARE_WITH_TIMEOUT(f.simLog("rx").size(), 1, Patience);
        f.type("txtsetValue_2", QString());
        f.click("cmdREAD_2");
        QCOMPARE(f.text("txtCommand"), QStringLiteral("01 03 00 04 00 01 C5 CB "));
        QTRY_COMPARE_WITH_TIMEOUT(f.seen().size(), 2, Patience);

        // Both requests were on the line before the first answer left.
        const QStringList log = f.bench().simulatorLog();
        const QStringList traffic = log.filter(QRegularExpression(QStringLiteral("^(rx|tx) ")));
        QCOMPARE(traffic.size(), 4);
        QVERIFY2(traffic.at(0).startsWith("rx 01 03 00 00") && traffic.at(1).startsWith("rx 01 03 00 04") &&
                     traffic.at(2).startsWith("tx 01 03 04") && traffic.at(3).startsWith("tx 01 03 02"),
                 qPrintable(traffic.join(QLatin1Char('|'))));

        const SeenEvent &pollAnswer = f.seen().at(0);
        QCOMPARE(pollAnswer.received, QStringLiteral(" 01 03 04 0D 80 FF 06 38 85"));
        QCOMPARE(pollAnswer.boxes, (QStringList{"0", "0", "3456"}));
        QCOMPARE(pollAnswer.eventCount, 1);
        QCOMPARE(pollAnswer.light, Light::Connected);

        const SeenEvent &own = f.seen().at(1);
        QCOMPARE(own.received, E2EFixture::shownAs(f.simLog("tx").at(1)));
        QCOMPARE(own.boxes, (QStringList{"0", "0", "1500"}));
        QCOMPARE(own.eventCount, 2);
        QVERIFY(f.messages.shown.isEmpty());
        verifyIdle();
    }
};

QTEST_MAIN(TestE2EFaults)
#include "tst_e2e_faults.moc"
