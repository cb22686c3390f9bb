// The QSerialPort backend on a real pseudo-terminal pair: a port mapped through ports/comN opens,
// raises the receive event once the threshold is reached however the bytes are split, and a line
// that goes away closes the port instead of spinning.
#include "lowlatency.h"
#include "portmap.h"
#include "serialportlink.h"
#include "simbench.h"
#include "skiporfail.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

class TestSerialPortLink : public QObject
{
    Q_OBJECT
private:
    SimBench *m_pair = nullptr;
    QTemporaryDir m_home;
    int m_peer = -1; // the far end, written and read directly

    void writePeer(const QByteArray &bytes) { QCOMPARE(::write(m_peer, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size())); }

private slots:
    void init()
    {
        if (SimBench::socatPath().isEmpty())
            SKIP_OR_FAIL_UNDER_CI("socat is not installed");
        m_pair = new SimBench;
        QString error;
        QVERIFY2(m_pair->startLine(&error), qPrintable(error));
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("ports")));
        QFile::remove(m_home.filePath(QStringLiteral("ports/com3")));
        QVERIFY(QFile::link(m_pair->simulatorDevice(), m_home.filePath(QStringLiteral("ports/com3"))));
        m_peer = ::open(QFile::encodeName(m_pair->clientDevice()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(m_peer >= 0);
    }
    void cleanup()
    {
        if (m_peer >= 0)
            ::close(m_peer);
        m_peer = -1;
        delete m_pair;
        m_pair = nullptr;
    }

    void mappedPortOpensAndRaisesTheEventAtTheThreshold()
    {
        QCOMPARE(portDevice(3, m_home.path()), m_pair->simulatorDevice());
        SerialPortLink serial(m_home.path());
        QVERIFY(serial.open({3, *baudRateOfSettingsText(QStringLiteral("9600,N,8,1"))}));
        QVERIFY(serial.isOpen());

        QVERIFY(serial.write(QByteArray::fromHex("010300000002c40b")));
        QByteArray request;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     char buffer[64];
                                     const ssize_t n = ::read(m_peer, buffer, sizeof buffer);
                                     if (n > 0)
                                         request.append(buffer, int(n));
                                     return request.size() >= 8;
                                 }()),
                                 5000);
        QCOMPARE(request.toHex(), QByteArray("010300000002c40b"));

        serial.expect(9);
        QSignalSpy spy(&serial, &LineLink::expectedArrived);
        QSignalSpy errors(&serial, &LineLink::lineError);
        QSignalSpy arrivals(&serial, &LineLink::dataArrived);
        writePeer(QByteArray::fromHex("0103040929"));
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);
        writePeer(QByteArray::fromHex("0a28"));
        QTest::qWait(50);
        writePeer(QByteArray::fromHex("2ed9"));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(serial.takeArrived().toHex(), QByteArray("01030409290a282ed9"));
        // The line monitor keeps what arrives for its log: a few bytes must hold a few bytes of
        // memory, not the port's read chunk.
        QVERIFY(!arrivals.isEmpty());
        for (const QList<QVariant> &arrival : std::as_const(arrivals)) {
            const QByteArray bytes = arrival.at(0).toByteArray();
            QVERIFY2(bytes.capacity() <= 64, qPrintable(QStringLiteral("%1 bytes in %2").arg(bytes.size()).arg(bytes.capacity())));
        }
    }

    // A pseudo-terminal has no serial driver to ask for low latency: the request is refused and the
    // port works as before, with 去除回显 in the real backend as in the fake.
    void refusedLowLatencyChangesNothing()
    {
        SerialPortLink serial(m_home.path());
        QVERIFY(serial.open({3, 9600}));
        QVERIFY(!requestLowLatency(m_peer));
        QVERIFY(!requestLowLatency(-1));
        QFile null(QStringLiteral("/dev/null"));
        QVERIFY(null.open(QIODevice::ReadOnly));
        QVERIFY(!requestLowLatency(null.handle()));

        serial.setRemoveEcho(true);
        const QByteArray request = QByteArray::fromHex("010300000002c40b");
        QVERIFY(serial.write(request));
        serial.expect(9);
        QSignalSpy spy(&serial, &LineLink::expectedArrived);
        writePeer(request + QByteArray::fromHex("01030409290a282ed9"));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
        QCOMPARE(serial.takeArrived().toHex(), QByteArray("01030409290a282ed9"));
    }

    void openingAPortWithNoDeviceFails()
    {
        QFile file(m_home.filePath(QStringLiteral("ports/com9")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("/nonexistent/tty\n");
        file.close();
        SerialPortLink serial(m_home.path());
        QVERIFY(!serial.open({9, 9600}));
        QVERIFY(!serial.isOpen());
        QVERIFY(!serial.write("x"));
    }

    void vanishingLineClosesThePort()
    {
        SerialPortLink serial(m_home.path());
        QVERIFY(serial.open({3, 9600}));
        QSignalSpy spy(&serial, &LineLink::lineError);
        ::close(m_peer);
        m_peer = -1;
        m_pair->stopLine();
        QTRY_VERIFY_WITH_TIMEOUT(!serial.isOpen(), 5000);
        QVERIFY(spy.count() >= 1);
        QCOMPARE(spy.last().at(0).value<LineError>(), LineError::DeviceLost);
        // Closed for good: no event storm afterwards, and writes are refused.
        const int events = spy.count();
        QTest::qWait(300);
        QCOMPARE(spy.count(), events);
        QVERIFY(!serial.write("x"));
    }
};

QTEST_MAIN(TestSerialPortLink)
#include "tst_serialportlink.moc"
