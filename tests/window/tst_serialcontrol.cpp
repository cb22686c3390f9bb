// The receive threshold rule of the serial control, shared by the real backend and the fake.
#include "fakeserialcontrol.h"

#include <QSignalSpy>
#include <QTest>

// Drives a fresh FakeSerialControl in each test and counts its comm signals. Arriving bytes add up
// in the input buffer until input() takes them, and that running total, not the size of the last
// piece, is held against the threshold. commEvent() then tells whether the last signal stood for
// received data or for an error. Methods ending in _data supply the rows for the test of the same
// name.
class TestSerialControl : public QObject
{
    Q_OBJECT
private slots:
    void threshold_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QList<int>>("pieces"); // sizes of the arrivals
        QTest::addColumn<int>("events");
        QTest::newRow("9 in one piece") << 9 << QList<int>{9} << 1;
        // The totals run 5, 7, 9, so just the third arrival reaches the threshold.
        QTest::newRow("9 in 5+2+2") << 9 << QList<int>{5, 2, 2} << 1;
        QTest::newRow("9 in nine single bytes") << 9 << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1} << 1;
        QTest::newRow("9 short by one") << 9 << QList<int>{4, 4} << 0;
        // Totals of 1, 4 and 6 are all at least 1, which gives one event per arrival, not one per
        // byte.
        QTest::newRow("1: every arrival") << 1 << QList<int>{1, 3, 2} << 3;
        QTest::newRow("0: never") << 0 << QList<int>{5, 5} << 0;
        // Nothing is read in between, so the totals are 6 and 8 and both arrivals count.
        QTest::newRow("6 then more after") << 6 << QList<int>{6, 2} << 2; // still at or above it
    }
    void threshold()
    {
        QFETCH(int, threshold);
        QFETCH(QList<int>, pieces);
        QFETCH(int, events);
        FakeSerialControl serial;
        QVERIFY(serial.setPortOpen(true));
        serial.setRThreshold(threshold);
        QSignalSpy spy(&serial, &SerialControl::comm);
        int total = 0;
        for (int size : pieces) {
            serial.receive(QByteArray(size, '\x11'));
            total += size;
        }
        QCOMPARE(spy.count(), events);
        QCOMPARE(serial.inBufferCount(), total);
        // Without an event there is no kind to check.
        if (events)
            QCOMPARE(serial.commEvent(), CommEvents::Receive);
    }

    void settingTheThresholdOrReadingFiresNothing()
    {
        FakeSerialControl serial;
        serial.setPortOpen(true);
        // These bytes arrive before a threshold is set. Five bytes already waiting must not raise
        // an event when the threshold drops to 1; an event needs a new arrival.
        serial.receive(QByteArray(5, 'x'));
        QSignalSpy spy(&serial, &SerialControl::comm);
        serial.setRThreshold(1);
        QCOMPARE(serial.input(), QByteArray(5, 'x'));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(serial.inBufferCount(), 0);
    }

    void errorsRaiseTheirOwnEvent()
    {
        FakeSerialControl serial;
        serial.setPortOpen(true);
        QSignalSpy spy(&serial, &SerialControl::comm);
        serial.fail(CommEvents::Overrun);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(serial.commEvent(), CommEvents::Overrun);
        // Losing the device closes the port as well as raising DeviceLost, so the write after it
        // is refused.
        serial.unplug();
        QVERIFY(!serial.portOpen());
        QCOMPARE(serial.commEvent(), CommEvents::DeviceLost);
        QVERIFY(!serial.output("x"));
    }

    void settings_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("baud");
        QTest::newRow("9600,N,8,1") << "9600,N,8,1" << true << 9600;
        QTest::newRow("2400,n,8,1") << "2400,n,8,1" << true << 2400;
        // A refused text leaves the control at 9600, the rate it had before the call.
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
        FakeSerialControl serial;
        QCOMPARE(serial.setSettings(settings), accepted);
        QCOMPARE(serial.baudRate(), baud);
    }

    void portNumberIsRefusedWhileOpen()
    {
        FakeSerialControl serial;
        // The number can be set while the port is closed; once it is open, the refused call must
        // leave 3 in place.
        QVERIFY(serial.setCommPort(3));
        serial.setPortOpen(true);
        QVERIFY(!serial.setCommPort(4));
        QCOMPARE(serial.commPort(), qint16(3));
        QVERIFY(!serial.setCommPort(0));
    }
};

QTEST_MAIN(TestSerialControl)
#include "tst_serialcontrol.moc"
