// The simulated sensor misbehaving on purpose: stray bytes, short, dropped, damaged and late answers.
// The receive event fires once the waiting bytes reach the threshold; the branch of the request
// outstanding at that moment takes them when they begin with a whole frame under a right CRC,
// whatever its address. Other bytes are counted and shown, and no box takes a value from them.
// After every fault the program must still be running, answering and idle.
#include "boxcloser.h"
#include "boxmessages.h"
#include "crc16.h"
#include "e2efixture.h"
#include "serialportlink.h"
#include "linelink.h"
#include "skiporfail.h"

#include <QDeadlineTimer>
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
            SKIP_OR_FAIL_UNDER_CI("socat is not installed");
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
        // Bytes ahead of the answer put its head out of place: the byte count, and so the CRC's
        // place, are read from the wrong bytes, and nothing is taken from them.
        QTest::newRow("one stray byte")
            << QStringList{"--stray", "AA"} << 1 << 0 << untouched << Light::Yellow;
        QTest::newRow("two stray bytes")
            << QStringList{"--stray", "FF 00"} << 1 << 0 << untouched << Light::Yellow;
        QTest::newRow("stray answer head")
            << QStringList{"--stray", "01 03 04"} << 1 << 0 << untouched << Light::Yellow;
        QTest::newRow("stray byte count past the end")
            << QStringList{"--stray", "00 00 FF"} << 1 << 0 << untouched << Light::Yellow;
        QTest::newRow("wrong CRC") << QStringList{"--bad-crc"} << 1 << 0 << untouched << Light::Yellow;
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
        QTRY_VERIFY_WITH_TIMEOUT(f.seen().size() == events && f.arrivedSinceWrite().size() >= buffered,
                                 Patience);
        QCOMPARE(int(f.serial().takeArrived().size()), buffered);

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
        QTRY_VERIFY_WITH_TIMEOUT(f.seen().size() == 2 * events && f.arrivedSinceWrite().size() >= buffered,
                                 Patience);
        QCOMPARE(int(f.serial().takeArrived().size()), buffered);
        QCOMPARE(f.text("txtCommand"), QStringLiteral("01 03 00 00 00 02 C4 0B "));
    }

    // A damaged answer is counted and shown, but the boxes keep their values and the light stays
    // yellow, as for an answer that never came.
    void wrongCrcIsShownButNotTaken()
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
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("0"));
        QCOMPARE(f.text("txtValue_1"), QStringLiteral("0"));
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("1"));
        QCOMPARE(f.light(), Light::Yellow);
        verifyIdle();
    }

    // A poll answered late, after a parameter read has been sent: the read's threshold (7) is
    // below the poll answer's length (9), so the poll's answer raises the event and the read's
    // branch takes its first word (the moisture) as row 2's value. The read's own answer follows
    // and puts the right value in. The sensor holds both answers until both requests are on the
    // line and lets them go one at a time, so no clock decides the order.
    void lateAnswerIsTakenByTheNextRequest()
    {
        E2EFixture f;
        f.watch({"txtValue_0", "txtValue_1", "txtsetValue_2"});
        QString error;
        const QStringList late{"--reg", "4=1500", "--hold"};
        QVERIFY2(f.start(sensorValues() + late, &error), qPrintable(error));
        f.click("comDoOnce");
        QVERIFY(f.bench().waitForLogLines({"hold"}, 1, Patience));
        f.type("txtsetValue_2", QString());
        f.click("cmdREAD_2");
        QCOMPARE(f.text("txtCommand"), QStringLiteral("01 03 00 04 00 01 C5 CB "));
        QVERIFY(f.bench().waitForLogLines({"hold"}, 2, Patience));
        QVERIFY(f.seen().isEmpty());
        QVERIFY(f.bench().releaseHeldAnswer());
        QTRY_COMPARE_WITH_TIMEOUT(f.seen().size(), 1, Patience);
        QVERIFY(f.bench().releaseHeldAnswer());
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

    // An answer that comes over the line while a real box is open: the sensor holds the poll's
    // answer until a refused write has opened "你输入的值有误!", then lets it go. The box runs its
    // own event loop, so the window takes the answer and shows it before the box is closed.
    void answerArrivesUnderARealBox()
    {
        E2EFixture f;
        QString error;
        QVERIFY2(f.start(sensorValues() << "--hold", &error), qPrintable(error));
        BoxMessages boxes(&f.window());
        f.messages.whileShowing = [&] {
            const RecordedMessage &message = f.messages.shown.last();
            boxes.showMessage(message.text, message.title, message.icon);
        };
        f.click("comDoOnce");
        QVERIFY(f.bench().waitForLogLines({"hold"}, 1, Patience));

        BoxCloser closer;
        bool released = false;
        QString underTheBox;
        const QDeadlineTimer deadline(Patience);
        closer.whileOpen = [&] {
            if (!released)
                released = f.bench().releaseHeldAnswer();
            if (f.seen().isEmpty() && !deadline.hasExpired())
                return false;
            underTheBox = f.text("txtValue_0");
            return true;
        };
        f.type("txtsetValue_2", "abc");
        f.click("cmdSet_2"); // returns once the box is closed
        QCOMPARE(closer.seen.size(), 1);
        QCOMPARE(closer.seen.first().text, QStringLiteral("你输入的值有误!"));
        QVERIFY(released);
        QCOMPARE(underTheBox, QStringLiteral("34.56"));
        QCOMPARE(f.seen().size(), 1);
        QCOMPARE(f.seen().first().received, E2EFixture::shownAs(f.simLog("tx").first()));
        QCOMPARE(f.text("txtValue_1"), QStringLiteral("-02.50"));
        QCOMPARE(f.light(), Light::Connected);
        verifyIdle();
    }
};

QTEST_MAIN(TestE2EFaults)
#include "tst_e2e_faults.moc"
