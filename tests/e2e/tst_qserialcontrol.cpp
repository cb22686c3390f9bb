// The QSerialPort backend on a real pseudo-terminal pair: a port mapped through ports/comN opens,
// raises the receive event once the threshold is reached however the bytes are split, and a line
// that goes away closes the port instead of spinning.
#include "portmap.h"
#include "qserialcontrol.h"
#include "simbench.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

// Tests the port object from outside: QSerialControl opens one end of a fresh line through
// ports/com3 in a temporary home, and the test holds the other end as the plain descriptor m_peer,
// so it decides exactly which bytes go out and when. init() builds the line and cleanup() takes it
// down around each test, while the home folder is shared by the tests of a run. Nothing arrives
// unless the event loop runs, so the tests wait with the QTRY macros and qWait().
class TestQSerialControl : public QObject
{
    Q_OBJECT
private:
    SimBench *m_pair = nullptr;
    QTemporaryDir m_home;
    int m_peer = -1; // the far end, written and read directly

    // A short write fails the comparison too. QCOMPARE returns only from this helper, so the
    // calling test runs on after a failure.
    void writePeer(const QByteArray &bytes) { QCOMPARE(::write(m_peer, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size())); }

private slots:
    void init()
    {
        if (SimBench::socatPath().isEmpty())
            QSKIP("socat is not installed; scripts/test installs it");
        m_pair = new SimBench;
        QString error;
        QVERIFY2(m_pair->startLine(&error), qPrintable(error));
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("ports")));
        // QFile::link() refuses a name that exists, and the home still holds the link of the test
        // before.
        QFile::remove(m_home.filePath(QStringLiteral("ports/com3")));
        QVERIFY(QFile::link(m_pair->simulatorDevice(), m_home.filePath(QStringLiteral("ports/com3"))));
        // O_NONBLOCK makes a read with nothing waiting return -1 at once, which the polling below
        // relies on; O_NOCTTY keeps the line from becoming the process's controlling terminal.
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
        QSerialControl serial(m_home.path());
        QVERIFY(serial.setCommPort(3));
        QVERIFY(serial.setSettings(QStringLiteral("9600,N,8,1")));
        QVERIFY(serial.setPortOpen(true));
        QVERIFY(serial.portOpen());

        QVERIFY(serial.output(QByteArray::fromHex("010300000002c40b")));
        QByteArray request;
        // The lambda runs again on each poll and adds to request, so the eight bytes may come in
        // several reads.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     char buffer[64];
                                     const ssize_t n = ::read(m_peer, buffer, sizeof buffer);
                                     if (n > 0)
                                         request.append(buffer, int(n));
                                     return request.size() >= 8;
                                 }()),
                                 5000);
        QCOMPARE(request.toHex(), QByteArray("010300000002c40b"));

        serial.setRThreshold(9);
        QSignalSpy spy(&serial, &SerialControl::comm);
        // The nine bytes come as 5, 2 and 2: totals of 5 and 7 stay below the threshold, and 9
        // reaches it.
        writePeer(QByteArray::fromHex("0103040929"));
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);
        writePeer(QByteArray::fromHex("0a28"));
        QTest::qWait(50);
        writePeer(QByteArray::fromHex("2ed9"));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
        QCOMPARE(serial.commEvent(), CommEvents::Receive);
        QCOMPARE(serial.input().toHex(), QByteArray("01030409290a282ed9"));
    }

    void openingAPortWithNoDeviceFails()
    {
        QFile file(m_home.filePath(QStringLiteral("ports/com9")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // com9 is a regular file holding a path, where com3 is a link; the path names no device.
        file.write("/nonexistent/tty\n");
        file.close();
        QSerialControl serial(m_home.path());
        serial.setCommPort(9);
        QVERIFY(!serial.setPortOpen(true));
        QVERIFY(!serial.portOpen());
        QVERIFY(!serial.output("x"));
    }

    void vanishingLineClosesThePort()
    {
        QSerialControl serial(m_home.path());
        serial.setCommPort(3);
        QVERIFY(serial.setPortOpen(true));
        QSignalSpy spy(&serial, &SerialControl::comm);
        ::close(m_peer);
        // cleanup() closes a descriptor that is not negative, so without this it would close the
        // same number twice.
        m_peer = -1;
        m_pair->stopLine();
        QTRY_VERIFY_WITH_TIMEOUT(!serial.portOpen(), 5000);
        QVERIFY(spy.count() >= 1);
        QCOMPARE(serial.commEvent(), CommEvents::DeviceLost);
        // Closed for good: no event storm afterwards, and writes are refused.
        const int events = spy.count();
        // qWait() keeps the event loop running, so a repeated event would reach the spy.
        QTest::qWait(300);
        QCOMPARE(spy.count(), events);
        QVERIFY(!serial.output("x"));
    }
};

QTEST_MAIN(TestQSerialControl)
#include "tst_qserialcontrol.moc"
