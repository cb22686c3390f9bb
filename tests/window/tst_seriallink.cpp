// The threshold rule of the serial link, shared by the real backend and the fake, and the taps a
// monitor watches.
#include "fakeseriallink.h"

#include <QSignalSpy>
#include <QTest>

// Drives a fresh FakeSerialLink in each test and records its signals with spies. Incoming bytes
// take two ways: dataArrived reports each piece at once, while expectedArrived follows when the
// total not yet taken reaches the number given to expect(). Line errors and successful writes have
// signals of their own, so a listener to one kind is not woken by another. The link has to be open
// before it writes, and its port can change only after close().
class TestSerialLink : public QObject
{
    Q_OBJECT
private slots:
    void threshold_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QList<int>>("pieces"); // sizes of the arrivals
        QTest::addColumn<int>("events");
        QTest::newRow("9 in one piece") << 9 << QList<int>{9} << 1;
        // The total is 5, then 7, then 9: two arrivals pass without an event and the third raises
        // it.
        QTest::newRow("9 in 5+2+2") << 9 << QList<int>{5, 2, 2} << 1;
        QTest::newRow("9 in nine single bytes") << 9 << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1} << 1;
        // 4 + 4 = 8 stays below 9, so the bytes wait in the buffer and no event comes.
        QTest::newRow("9 short by one") << 9 << QList<int>{4, 4} << 0;
        QTest::newRow("1: every arrival") << 1 << QList<int>{1, 3, 2} << 3;
        QTest::newRow("0: never") << 0 << QList<int>{5, 5} << 0;
        // The first 6 bytes are not taken, so the second arrival finds 8 waiting and raises the
        // event again.
        QTest::newRow("6 then more after") << 6 << QList<int>{6, 2} << 2; // still at or above it
    }
    void threshold()
    {
        QFETCH(int, threshold);
        QFETCH(QList<int>, pieces);
        QFETCH(int, events);
        FakeSerialLink serial;
        QVERIFY(serial.open({}));
        serial.expect(threshold);
        QSignalSpy spy(&serial, &SerialLink::expectedArrived);
        QSignalSpy arrivals(&serial, &SerialLink::dataArrived);
        QSignalSpy errors(&serial, &SerialLink::lineError);
        int total = 0;
        for (int size : pieces) {
            serial.receive(QByteArray(size, '\x11'));
            total += size;
        }
        QCOMPARE(spy.count(), events);
        QCOMPARE(serial.arrivedCount(), total);
        QCOMPARE(errors.count(), 0);
        // Every piece is tapped as it arrives, whether or not it reaches the threshold.
        QCOMPARE(arrivals.count(), pieces.size());
        // Sizes are compared one by one, since the right number of signals could still hide pieces
        // that were joined or split.
        for (int i = 0; i < pieces.size(); ++i)
            QCOMPARE(arrivals.at(i).at(0).toByteArray().size(), pieces.at(i));
    }

    void settingTheThresholdOrReadingFiresNothing()
    {
        FakeSerialLink serial;
        serial.open({});
        // Received before expect(1), so five bytes are waiting when the threshold is lowered.
        // Neither that nor taking them may look like a new arrival.
        serial.receive(QByteArray(5, 'x'));
        QSignalSpy spy(&serial, &SerialLink::expectedArrived);
        serial.expect(1);
        QCOMPARE(serial.takeArrived(), QByteArray(5, 'x'));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(serial.arrivedCount(), 0);
    }

    void errorsRaiseTheirOwnEvent()
    {
        FakeSerialLink serial;
        serial.open({});
        QSignalSpy spy(&serial, &SerialLink::lineError);
        // Watches the answer signal too: an error must not pass for an arrived answer.
        QSignalSpy answers(&serial, &SerialLink::expectedArrived);
        serial.fail(LineError::Overrun);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(0).value<LineError>(), LineError::Overrun);
        serial.unplug();
        QVERIFY(!serial.isOpen());
        QCOMPARE(spy.last().at(0).value<LineError>(), LineError::DeviceLost);
        QCOMPARE(answers.count(), 0);
        QVERIFY(!serial.write("x"));
    }

    void successfulWritesAreTapped()
    {
        FakeSerialLink serial;
        // Three writes are tried, on a closed link, on an open one and on one that refuses. Only
        // the second may reach the tap, so a monitor sees just what went out.
        QSignalSpy written(&serial, &SerialLink::dataWritten);
        QVERIFY(!serial.write("closed"));
        serial.open({});
        QVERIFY(serial.write(QByteArray::fromHex("010300000002c40b")));
        serial.refuseWrites = true;
        QVERIFY(!serial.write("refused"));
        QCOMPARE(written.count(), 1);
        QCOMPARE(written.at(0).at(0).toByteArray().toHex(), QByteArray("010300000002c40b"));
    }

    void settings_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("accepted");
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
        FakeSerialLink serial;
        // Reading the text and setting the rate are separate steps here. A text that gives no rate
        // becomes 0, which setBaudRate() must refuse too, so one expected value covers both steps.
        const auto rate = baudRateOfSettingsText(settings);
        QCOMPARE(rate.has_value(), accepted);
        QCOMPARE(serial.setBaudRate(rate.value_or(0)), accepted);
        QCOMPARE(serial.settings().baudRate, baud);
    }

    void portNumberIsRefusedWhileOpen()
    {
        FakeSerialLink serial;
        // Opening while open fails even with valid settings. It must change neither the settings
        // in force nor the list of opened ports.
        QVERIFY(serial.open({3, 9600}));
        QVERIFY(!serial.open({4, 9600}));
        QCOMPARE(serial.settings().port, qint16(3));
        QCOMPARE(serial.openedPorts, QList<qint16>{3});
        // Closed first, so that port 0 is refused for its number and not because the link is still
        // open.
        serial.close();
        QVERIFY(!serial.open({0, 9600}));
        QVERIFY(!serial.isOpen());
    }
};

QTEST_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
