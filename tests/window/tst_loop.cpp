// "循环" and "停止": the period rules, the counters, and ticks driven one by one the way Timer2
// delivers them.
#include "observationpanel.h"
#include "portpanel.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

// Drives the polling loop through the window's own controls and reads the results from its labels,
// the shared state, the fake serial line and the recorded messages. Each test builds a fresh
// fixture, so no loop or counter carries over to the next. Clicking cmdOneM sets both counters to
// 1 and, when the period is accepted, starts Timer2. Most tests then call the panel's tick()
// themselves, which keeps counts exact and independent of the clock; only the last one waits for
// real timeouts.
class TestLoop : public QObject
{
    Q_OBJECT
private:
    static QTimer *timer(WindowFixture &f) { return f.find<QTimer>("Timer2"); }
    // What Timer2 runs on each timeout.
    static void tick(WindowFixture &f) { f.window().observationPanel()->tick(); }

private slots:
    void timerIsIdleAtStart()
    {
        WindowFixture f;
        QVERIFY(!timer(f)->isActive());
        QCOMPARE(f.text("lblCounter"), QStringLiteral("0"));
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("0"));
    }

    // The rows fix two separate steps. Acceptance goes by the whole part: 49.9 is refused although
    // it would round to 50, and 60000.9 passes as 60000. The interval is then rounded, halves to
    // the even number: 60000.9 gives 60001, while 50.5 gives 50.
    void period_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("interval"); // 0: refused
        QTest::addColumn<QString>("message");
        const QString notNumber = QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为100-60000!");
        const QString range = QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为50-60000!");
        QTest::newRow("1000") << "1000" << 1000 << "";
        QTest::newRow("abc") << "abc" << 0 << notNumber;
        QTest::newRow("empty") << "" << 0 << notNumber;
        QTest::newRow("49.9") << "49.9" << 0 << range;
        QTest::newRow("50") << "50" << 50 << "";
        QTest::newRow("50.5") << "50.5" << 50 << "";
        QTest::newRow("99") << "99" << 99 << "";
        QTest::newRow("60000") << "60000" << 60000 << "";
        QTest::newRow("60000.9") << "60000.9" << 60001 << "";
        QTest::newRow("60001") << "60001" << 0 << range;
        // Far too large for a double, yet it is answered as a number out of range, not as text
        // that is no number.
        QTest::newRow("-1e999") << "-1e999" << 0 << range;
    }
    void period()
    {
        QFETCH(QString, text);
        QFETCH(int, interval);
        QFETCH(QString, message);
        WindowFixture f;
        // Start values away from 1, here and in the label below, so that a click that left them
        // alone would fail the checks.
        f.state().eventCount = 40;
        f.find<QLabel>("lblCounter")->setText(QStringLiteral("17"));
        f.type("txtTimerSet", text);
        f.click("cmdOneM");
        // The counters restart whether or not the period is accepted.
        QCOMPARE(f.text("lblCounter"), QStringLiteral("1"));
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("1"));
        QCOMPARE(f.state().eventCount, 1);
        QCOMPARE(timer(f)->isActive(), interval != 0);
        // After a refused period only the idle timer is checked; its interval says nothing.
        if (interval)
            QCOMPARE(timer(f)->interval(), interval);
        QCOMPARE(f.messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY(f.serial.written.isEmpty()); // the click itself sends nothing
    }

    // Refusing 10 neither stops the running timer nor changes its 200 ms.
    void refusedPeriodKeepsARunningLoop()
    {
        WindowFixture f;
        f.type("txtTimerSet", "200");
        f.click("cmdOneM");
        f.type("txtTimerSet", "10");
        f.click("cmdOneM");
        QVERIFY(timer(f)->isActive());
        QCOMPARE(timer(f)->interval(), 200);
    }

    // lblCounter goes up with each poll sent, lblErrCounter with each good answer. Both start at
    // 1, so their difference is the number of polls without an answer: three polls and two answers
    // give 4 and 3.
    void ticksPollAndCountersKeepStep()
    {
        WindowFixture f;
        f.click("cmdOneM");
        tick(f);
        QCOMPARE(f.text("lblCounter"), QStringLiteral("2"));
        QCOMPARE(f.serial.written.size(), 1);
        f.serial.receive(QByteArray::fromHex("0103040929 0a282ed9"));
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("2"));
        tick(f); // unanswered
        tick(f);
        f.serial.receive(QByteArray::fromHex("0103040929 0a282ed9"));
        QCOMPARE(f.text("lblCounter"), QStringLiteral("4"));
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("3"));
        QCOMPARE(f.serial.written.size(), 3);
    }

    void waitsWhilePortIsNotReady()
    {
        WindowFixture f{QByteArray()}; // no comm.set: no port chosen
        QVERIFY(!f.state().portReady);
        f.click("cmdOneM");
        tick(f);
        tick(f);
        // Ticks that could not send are not counted.
        QCOMPARE(f.text("lblCounter"), QStringLiteral("1"));
        QVERIFY(f.serial.written.isEmpty());
        // A port chosen while looping: the next tick sends.
        f.window().portPanel()->findChild<QComboBox *>(QStringLiteral("Combo1"))->setCurrentIndex(0);
        f.window().portPanel()->choosePort();
        tick(f);
        QCOMPARE(f.text("lblCounter"), QStringLiteral("2"));
        QCOMPARE(f.serial.written.size(), 1);
    }

    void closedPortStopsSendingUntilReopened()
    {
        WindowFixture f;
        f.click("cmdOneM");
        f.serial.unplug();
        tick(f);
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("打开串口出错，请确定串口是否已被占用")});
        QVERIFY(!f.state().portReady);
        tick(f);
        tick(f);
        QCOMPARE(f.messages.shown.size(), 1); // reported once, then the loop waits
        // The tick that found the port closed was counted, from 1 to 2; the two after it were not.
        QCOMPARE(f.text("lblCounter"), QStringLiteral("2"));
    }

    // Refused writes are no closed port: the loop goes on ticking and counting, with no box.
    void refusedWritesKeepTheLoopGoing()
    {
        WindowFixture f;
        f.click("cmdOneM");
        f.serial.refuseWrites = true;
        tick(f);
        tick(f);
        QCOMPARE(f.text("lblCounter"), QStringLiteral("3"));
        QVERIFY(f.serial.written.isEmpty());
        QVERIFY(f.messages.shown.isEmpty());
        QVERIFY(f.state().portReady);
        f.serial.refuseWrites = false;
        tick(f);
        QCOMPARE(f.serial.written.size(), 1);
    }

    // An empty count is replaced by 1 in the box itself before the request is built.
    void emptiedCountIsRepaired()
    {
        WindowFixture f;
        f.click("cmdOneM");
        f.type("txtDataLength", "");
        tick(f);
        QCOMPARE(f.text("txtDataLength"), QStringLiteral("1"));
        // Twelve hex digits are the first six bytes: station 01, function 03, start 0000, count
        // 0001.
        QCOMPARE(f.lastWritten().toHex().left(12), QByteArray("010300000001"));
    }

    // The bound is tested before counting, so 65536 is still shown once: 65535 passes and becomes
    // 65536, which the next tick turns into 0 and then counts to 1.
    void counterWrapsAfter65535()
    {
        WindowFixture f;
        f.click("cmdOneM");
        f.find<QLabel>("lblCounter")->setText(QStringLiteral("65535"));
        tick(f);
        QCOMPARE(f.text("lblCounter"), QStringLiteral("65536"));
        tick(f);
        QCOMPARE(f.text("lblCounter"), QStringLiteral("1"));
        // While waiting, a caption past the bound becomes and stays 0.
        f.find<QLabel>("lblCounter")->setText(QStringLiteral("70000"));
        // With the port not ready a tick resets the caption but doesn't add to it, so 0 stays 0.
        f.state().portReady = false;
        tick(f);
        tick(f);
        QCOMPARE(f.text("lblCounter"), QStringLiteral("0"));
    }

    void stop()
    {
        WindowFixture f;
        f.click("cmdOneM");
        tick(f);
        f.click("cmdStopOnce");
        QVERIFY(!timer(f)->isActive());
        // A second stop changes nothing.
        f.click("cmdStopOnce");
        QVERIFY(!timer(f)->isActive());
        QCOMPARE(f.text("lblCounter"), QStringLiteral("2"));
        // The answer to a poll already sent is still taken.
        f.serial.receive(QByteArray::fromHex("0103040929 0a282ed9"));
        // The answer's first value is hex 0929, which is 2345, shown as 23.45.
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("23.45"));
    }

    void ticksWaitWhileAPollsMessageIsOpen()
    {
        WindowFixture f;
        f.click("cmdOneM");
        // A station that is no number makes each poll open a message.
        f.type("txtStationID", "x");
        int nested = 0;
        // A modal box runs the event loop: ticks arrive while it is open.
        f.messages.whileShowing = [&] {
            // Bounds the recursion: if a nested tick opened a box of its own, that box would tick
            // again without end.
            if (nested++ < 3)
                tick(f);
        };
        tick(f);
        QCOMPARE(f.messages.shown.size(), 1);
        // Only the outer tick counted; the one that came while the box was open did nothing.
        QCOMPARE(f.text("lblCounter"), QStringLiteral("2"));
        f.messages.whileShowing = nullptr;
        tick(f); // closed: ticks resume
        QCOMPARE(f.messages.shown.size(), 2);
        QCOMPARE(f.text("lblCounter"), QStringLiteral("3"));
    }

    void realTimerTicks()
    {
        WindowFixture f;
        f.type("txtTimerSet", "50");
        f.click("cmdOneM");
        // No answer is ever given here, so the loop must go on sending without one.
        QTRY_VERIFY_WITH_TIMEOUT(f.serial.written.size() >= 3, 5000);
        f.click("cmdStopOnce");
        const int sent = f.serial.written.size();
        // Three periods of 50 ms, long enough for a timer still running to send again.
        QTest::qWait(150);
        QCOMPARE(f.serial.written.size(), sent);
    }
};

QTEST_MAIN(TestLoop)
#include "tst_loop.moc"
