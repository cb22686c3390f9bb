// The threshold rule of the serial link, shared by the real backend and the fake, and the taps a
// monitor watches.
#include "fakelinelink.h"

#include <QSignalSpy>
#include <QTest>

// Drives the fake link as its users would: open it, set a threshold with expect(), let bytes come
// in with receive() and collect them with takeArrived(), while signal spies count what is
// reported. The signals under test are expectedArrived for the threshold, dataArrived and
// dataWritten for the taps, and lineError. A spy counts only from its construction, so its place
// in a test matters.
class TestLineLink : public QObject
{
    Q_OBJECT
private slots:
    void threshold_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QList<int>>("pieces"); // sizes of the arrivals
        // The event is raised for each arrival that leaves at least threshold bytes waiting. With
        // 9 and pieces of 5, 2 and 2 the totals are 5, 7 and 9, so only the last one raises it.
        QTest::addColumn<int>("events");
        QTest::newRow("9 in one piece") << 9 << QList<int>{9} << 1;
        QTest::newRow("9 in 5+2+2") << 9 << QList<int>{5, 2, 2} << 1;
        QTest::newRow("9 in nine single bytes") << 9 << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1} << 1;
        QTest::newRow("9 short by one") << 9 << QList<int>{4, 4} << 0;
        // The totals 1, 4 and 6 are all at or above 1, so each of the three arrivals counts.
        QTest::newRow("1: every arrival") << 1 << QList<int>{1, 3, 2} << 3;
        // Zero turns the event off; it does not mean that any amount is enough.
        QTest::newRow("0: never") << 0 << QList<int>{5, 5} << 0;
        QTest::newRow("6 then more after") << 6 << QList<int>{6, 2} << 2; // still at or above it
    }
    void threshold()
    {
        QFETCH(int, threshold);
        QFETCH(QList<int>, pieces);
        QFETCH(int, events);
        FakeLineLink serial;
        QVERIFY(serial.open({}));
        serial.expect(threshold);
        QSignalSpy spy(&serial, &LineLink::expectedArrived);
        QSignalSpy arrivals(&serial, &LineLink::dataArrived);
        QSignalSpy errors(&serial, &LineLink::lineError);
        int total = 0;
        for (int size : pieces) {
            serial.receive(QByteArray(size, '\x11'));
            total += size;
        }
        QCOMPARE(spy.count(), events);
        // Nothing is taken between the pieces, so they pile up and come out in one go, also where
        // the threshold was not reached.
        QCOMPARE(serial.takeArrived(), QByteArray(total, '\x11'));
        QCOMPARE(errors.count(), 0);
        // Every piece is tapped as it arrives, whether or not it reaches the threshold.
        QCOMPARE(arrivals.count(), pieces.size());
        for (int i = 0; i < pieces.size(); ++i)
            QCOMPARE(arrivals.at(i).at(0).toByteArray().size(), pieces.at(i));
    }

    // A peer that sends without end while nobody takes the bytes: the link keeps a bounded input
    // buffer, says the overflow once per filling, and the taps still see every byte.
    void inputBufferIsBounded()
    {
        FakeLineLink serial;
        QVERIFY(serial.open({}));
        QSignalSpy errors(&serial, &LineLink::lineError);
        QSignalSpy arrivals(&serial, &LineLink::dataArrived);
        // 64 pieces of 1000 bytes make 64000, which has to exceed InputLimit for the test to reach
        // the overflow.
        for (int i = 0; i < 64; ++i)
            serial.receive(QByteArray(1000, '\x22'));
        QCOMPARE(arrivals.count(), 64);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).value<LineError>(), LineError::ReceiveOverflow);
        // The buffer holds exactly InputLimit bytes afterwards; the excess is gone from it
        // although the taps saw it.
        QCOMPARE(serial.takeArrived().size(), LineLink::InputLimit);
        // Taking the bytes makes room again, so a small arrival is kept whole and raises no new
        // error.
        serial.receive(QByteArray(10, '\x33'));
        QCOMPARE(serial.takeArrived(), QByteArray(10, '\x33'));
        QCOMPARE(errors.count(), 1);
        // One byte more than the limit overflows even an empty buffer. This is a second filling,
        // so the error is reported again.
        serial.receive(QByteArray(LineLink::InputLimit + 1, '\x44'));
        QCOMPARE(errors.count(), 2);
    }

    void settingTheThresholdOrReadingFiresNothing()
    {
        FakeLineLink serial;
        serial.open({});
        // These bytes arrive before the threshold is set and before the spy exists. expect(1) must
        // not raise the event for them although 5 are waiting, so a caller who sets the threshold
        // late has to look at the buffer itself.
        serial.receive(QByteArray(5, 'x'));
        QSignalSpy spy(&serial, &LineLink::expectedArrived);
        serial.expect(1);
        QCOMPARE(serial.takeArrived(), QByteArray(5, 'x'));
        QCOMPARE(spy.count(), 0);
        QVERIFY(serial.takeArrived().isEmpty());
    }

    void errorsRaiseTheirOwnEvent()
    {
        FakeLineLink serial;
        serial.open({});
        QSignalSpy spy(&serial, &LineLink::lineError);
        QSignalSpy answers(&serial, &LineLink::expectedArrived);
        serial.fail(LineError::Overrun);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(0).value<LineError>(), LineError::Overrun);
        // Losing the device closes the link as well as reporting DeviceLost, and the link accepts
        // no write after it.
        serial.unplug();
        QVERIFY(!serial.isOpen());
        QCOMPARE(spy.last().at(0).value<LineError>(), LineError::DeviceLost);
        QCOMPARE(answers.count(), 0);
        QVERIFY(!serial.write("x"));
    }

    void successfulWritesAreTapped()
    {
        FakeLineLink serial;
        QSignalSpy written(&serial, &LineLink::dataWritten);
        QVERIFY(!serial.write("closed"));
        serial.open({});
        QVERIFY(serial.write(QByteArray::fromHex("010300000002c40b")));
        serial.refuseWrites = true;
        QVERIFY(!serial.write("refused"));
        // Three writes, one tap: the write on the closed link and the refused one returned false
        // and were not reported.
        QCOMPARE(written.count(), 1);
        QCOMPARE(written.at(0).at(0).toByteArray().toHex(), QByteArray("010300000002c40b"));
    }

    void settings_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("accepted");
        // The rate in force afterwards: a refused text leaves the 9600 the link starts with.
        QTest::addColumn<int>("baud");
        QTest::newRow("9600,N,8,1") << "9600,N,8,1" << true << 9600;
        QTest::newRow("2400,n,8,1") << "2400,n,8,1" << true << 2400;
        QTest::newRow("0,N,8,1") << "0,N,8,1" << false << 9600;
        QTest::newRow("9600,E,8,1") << "9600,E,8,1" << false << 9600;
        QTest::newRow("-4800,N,8,1") << "-4800,N,8,1" << false << 9600;
        QTest::newRow("abc") << "abc" << false << 9600;
    }
    void settings()
    {
        QFETCH(QString, settings);
        QFETCH(bool, accepted);
        QFETCH(int, baud);
        FakeLineLink serial;
        const auto rate = baudRateOfSettingsText(settings);
        QCOMPARE(rate.has_value(), accepted);
        // A text without a usable rate becomes 0 here, which setBaudRate has to refuse as well, so
        // one expectation serves both steps.
        QCOMPARE(serial.setBaudRate(rate.value_or(0)), accepted);
        QCOMPARE(serial.settings().baudRate, baud);
    }

    // 去除回显 on: one copy of the request at the head of what arrives is dropped before the
    // threshold counts it; the taps still see every byte.
    void echoRemoval_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QByteArray>("counted"); // what takeArrived returns
        QTest::addColumn<int>("events");
        // The read request has 8 bytes and its answer 9, while a write and its answer have 8 each;
        // hence the thresholds 9 and 8 in the rows.
        const QByteArray read = QByteArray::fromHex("010300000002C40B");
        const QByteArray answer = QByteArray::fromHex("010304092900FAA824");
        const QByteArray write = QByteArray::fromHex("01060A0403090B25");
        QTest::newRow("010300000002C40B echo and answer in one piece")
            << read << QList<QByteArray>{read + answer} << 9 << answer << 1;
        // The pieces have 3, 7 and 7 bytes. The first 3 are held as a possible echo; the next
        // piece completes the 8 of the request and leaves 2 that count; the last brings the count
        // to 9 and raises the one event.
        QTest::newRow("010300000002C40B echo in pieces across the answer")
            << read << QList<QByteArray>{read.left(3), read.mid(3) + answer.left(2), answer.mid(2)} << 9
            << answer << 1;
        // The answer parts from the request at its third byte, 04 against 00, so nothing is
        // dropped and all 9 bytes count.
        QTest::newRow("010300000002C40B no echo after all")
            << read << QList<QByteArray>{answer} << 9 << answer << 1;
        // The adapter's copy broke off: the bytes held as a possible echo count after all.
        QTest::newRow("010300000002C40B head of an echo then other bytes")
            << read << QList<QByteArray>{read.left(3), QByteArray("\xAA")} << 9
            << read.left(3) + QByteArray("\xAA") << 0;
        // A write's answer is a copy of the request: the first copy is the echo.
        QTest::newRow("01060A0403090B25 echo then the equal answer")
            << write << QList<QByteArray>{write, write} << 8 << write << 1;
        // The whole arrival is taken as the echo, so a device that stays silent is not mistaken
        // for one that answered.
        QTest::newRow("01060A0403090B25 echo alone") << write << QList<QByteArray>{write} << 8 << QByteArray() << 0;
        QTest::newRow("01060A0403090B25 both copies in one piece")
            << write << QList<QByteArray>{write + write} << 8 << write << 1;
        // Only the head: the request's bytes later in the answer are data.
        QTest::newRow("01060A0403090B25 three copies keep two")
            << write << QList<QByteArray>{write + write + write} << 8 << write + write << 1;
    }
    void echoRemoval()
    {
        QFETCH(QByteArray, request);
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(int, threshold);
        QFETCH(QByteArray, counted);
        QFETCH(int, events);
        FakeLineLink serial;
        serial.setRemoveEcho(true);
        QVERIFY(serial.open({}));
        // The order of an exchange: clear the input, set the threshold, then write. The written
        // request is what the echo is matched against, so the write has to come before any
        // receive.
        serial.discardInput();
        serial.expect(threshold);
        QVERIFY(serial.write(request));
        QSignalSpy spy(&serial, &LineLink::expectedArrived);
        QSignalSpy arrivals(&serial, &LineLink::dataArrived);
        for (const QByteArray &piece : std::as_const(pieces))
            serial.receive(piece);
        QCOMPARE(spy.count(), events);
        QCOMPARE(serial.takeArrived().toHex(' '), counted.toHex(' '));
        QCOMPARE(arrivals.count(), pieces.size());
    }

    void echoRemovalOffCountsEveryByte()
    {
        const QByteArray write = QByteArray::fromHex("01060A0403090B25");
        FakeLineLink serial;
        QVERIFY(serial.open({}));
        serial.expect(8);
        QSignalSpy spy(&serial, &LineLink::expectedArrived);
        QVERIFY(serial.write(write));
        // With removal off the 8 echoed bytes meet the threshold of 8 by themselves and stay in
        // what is taken.
        serial.receive(write);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(serial.takeArrived(), write);
        // Turning it off while a possible echo is held gives the held bytes back.
        serial.setRemoveEcho(true);
        QVERIFY(serial.write(write));
        // Half of the 8-byte request could still become an echo, so it is held back from
        // takeArrived until that is decided.
        serial.receive(write.left(4));
        QVERIFY(serial.takeArrived().isEmpty());
        serial.setRemoveEcho(false);
        QCOMPARE(serial.takeArrived(), write.left(4));
    }

    void portNumberIsRefusedWhileOpen()
    {
        FakeLineLink serial;
        QVERIFY(serial.open({3, 9600}));
        // Another port needs a close() first; the refused call leaves the settings and the record
        // of opened ports as they were.
        QVERIFY(!serial.open({4, 9600}));
        QCOMPARE(serial.settings().port, qint16(3));
        QCOMPARE(serial.openedPorts, QList<qint16>{3});
        serial.close();
        // The link is closed here, so it is the number 0 that is refused and not the state of the
        // link.
        QVERIFY(!serial.open({0, 9600}));
        QVERIFY(!serial.isOpen());
    }
};

// Expands to main(); the .moc below brings in the meta-object code of the class defined in this
// .cpp.
QTEST_MAIN(TestLineLink)
#include "tst_linelink.moc"
