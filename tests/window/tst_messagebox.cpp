// The program's real message boxes (BoxMessages, a modal QMessageBox) while the line is busy,
// closed by a timer as an operator would close them: the closed-port box when the device goes
// away under a running loop that nothing reopens, the device coming back under the operator's own
// closed-port box, and an answer that arrives while a box is open.
#include "boxcloser.h"
#include "boxmessages.h"
#include "fakelinelink.h"
#include "clientarea.h"
#include "portpanel.h"
#include "portreconnect.h"
#include "statuslight.h"
#include "windowdriver.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The window over the fake link, telling the operator through real boxes.
class BoxFixture : public WindowDriver
{
public:
    BoxFixture()
    {
        QFile file(m_home.filePath(QStringLiteral("comm.set")));
        if (file.open(QIODevice::WriteOnly))
            file.write("1,9600\r\n");
        file.close();
        m_window = std::make_unique<ClientArea>(serial, boxes, m_home.path());
        boxes.setParent(m_window.get());
        drive(m_window.get());
        m_window->startUp();
        m_window->show();
    }
    ClientArea &window() { return *m_window; }

    FakeLineLink serial;
    BoxMessages boxes;

private:
    QTemporaryDir m_home;
    std::unique_ptr<ClientArea> m_window;
};

constexpr int Patience = 10000; // ms

} // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT
private slots:
    // The loop's next tick finds the port closed and opens the box. While it is open (Timer2 does
    // not fire again inside its own tick) nothing is sent and no second box opens; closed, the
    // loop goes on ticking and waits for a port.
    void closedPortBoxWhenTheDeviceVanishesMidLoop()
    {
        BoxFixture f;
        QVERIFY(f.serial.isOpen());
        f.type("txtTimerSet", "50");
        f.click("cmdOneM");
        QTRY_VERIFY_WITH_TIMEOUT(f.serial.written.size() >= 3, Patience);

        auto *timer = f.find<QTimer>("Timer2");
        QSignalSpy ticks(timer, &QTimer::timeout);
        BoxCloser closer;
        QString counterWhileOpen;
        qsizetype sentWhileOpen = -1;
        int looks = 0;
        closer.whileOpen = [&] {
            if (looks++ == 0) {
                counterWhileOpen = f.text("lblCounter");
                sentWhileOpen = f.serial.written.size();
            }
            // Open for some loop periods' worth of the closer's looks.
            return looks > 20;
        };
        f.serial.available = false; // gone for good: nothing can reopen it
        f.serial.unplug();
        QTRY_COMPARE_WITH_TIMEOUT(closer.seen.size(), 1, Patience);
        QTRY_VERIFY_WITH_TIMEOUT(!closer.boxOpen(), Patience);

        const BoxCloser::Seen &box = closer.seen.first();
        QCOMPARE(box.text, QStringLiteral("打开串口出错，请确定串口是否已被占用"));
        QCOMPARE(box.title, QStringLiteral("KT7416R土壤水分温度传感器工具软件"));
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(f.text("lblCounter"), counterWhileOpen);
        QCOMPARE(f.serial.written.size(), sentWhileOpen);
        QCOMPARE(f.light(), Light::NotConnected);
        QVERIFY(!f.window().state().portReady);

        // Closed: the loop goes on ticking, sends nothing and opens no further box.
        const int before = int(ticks.count());
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= before + 3, Patience);
        QVERIFY(timer->isActive());
        QCOMPARE(closer.seen.size(), 1);
        QCOMPARE(f.serial.written.size(), sentWhileOpen);
        f.click("cmdStopOnce");
    }

    // Reconnecting, the loop waits for the device without a box; the operator's own "单次" while
    // it is gone opens one. The device comes back while that box is still open: the port is
    // reopened only once the box has been closed (its send clears PortReady as it ends), and then
    // the loop goes on polling with no further box.
    void deviceBackUnderTheClosedPortBox()
    {
        BoxFixture f;
        PortReconnect reconnect(f.serial, *f.window().portPanel(), f.window());
        reconnect.setLookInterval(10);
        f.type("txtTimerSet", "50");
        f.click("cmdOneM");
        QTRY_VERIFY_WITH_TIMEOUT(f.serial.written.size() >= 2, Patience);

        BoxCloser closer;
        int looksBack = 0;
        bool openUnderTheBox = false;
        closer.whileOpen = [&] {
            f.serial.available = true;
            openUnderTheBox = openUnderTheBox || f.serial.isOpen();
            // Many reconnect looks' worth with the device back.
            return ++looksBack > 20;
        };
        f.serial.available = false;
        f.serial.unplug();
        auto *timer = f.find<QTimer>("Timer2");
        QSignalSpy ticks(timer, &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, Patience);
        QVERIFY(closer.seen.isEmpty());
        QVERIFY(!f.serial.isOpen());

        f.click("comDoOnce"); // returns once the box has been closed
        QCOMPARE(closer.seen.size(), 1);
        QCOMPARE(closer.seen.first().text, QStringLiteral("打开串口出错，请确定串口是否已被占用"));
        QVERIFY(!openUnderTheBox);

        QTRY_VERIFY_WITH_TIMEOUT(f.serial.isOpen(), Patience);
        QVERIFY(f.window().state().portReady);
        const qsizetype sent = f.serial.written.size();
        QTRY_VERIFY_WITH_TIMEOUT(f.serial.written.size() >= sent + 3, Patience);
        QCOMPARE(closer.seen.size(), 1);
        f.click("cmdStopOnce");
    }

    // A poll goes out, then the operator's refused write opens "你输入的值有误!"; the poll's
    // answer arrives while that box is open. The receive handler runs under the box and the
    // window shows the answer before the operator has pressed OK.
    void answerArrivingWhileABoxIsOpen()
    {
        BoxFixture f;
        f.click("comDoOnce");
        QCOMPARE(f.light(), Light::Yellow);
        f.type("txtsetValue_2", "abc");

        BoxCloser closer;
        bool delivered = false;
        QString shownUnderTheBox;
        closer.whileOpen = [&] {
            if (!delivered) {
                delivered = true;
                f.serial.receive(QByteArray::fromHex("0103040d80ff063885"));
                shownUnderTheBox = f.text("txtValue_0");
            }
            return true;
        };
        f.click("cmdSet_2"); // returns once the box has been closed
        QCOMPARE(closer.seen.size(), 1);
        QCOMPARE(closer.seen.first().text, QStringLiteral("你输入的值有误!"));
        QCOMPARE(closer.seen.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(delivered);
        QCOMPARE(shownUnderTheBox, QStringLiteral("34.56"));
        QCOMPARE(f.text("txtValue_1"), QStringLiteral("-02.50"));
        QCOMPARE(f.text("txtState"), QStringLiteral(" 01 03 04 0D 80 FF 06 38 85"));
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("1"));
        QCOMPARE(f.light(), Light::Connected);
        QCOMPARE(f.serial.written.size(), 1); // the refused write sent nothing
    }
};

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
