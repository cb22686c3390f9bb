// A port that comes back by itself, over the fake link: after the device goes away the mapped path
// is looked at (and nothing opened) until the device is there again, then the port is reopened
// with the same settings and a running loop goes on. The status bar says when it went and came
// back; choosing a port, the option turned off and closing the window stop the looking.
#include "clientarea.h"
#include "observationpanel.h"
#include "portmap.h"
#include "portreconnect.h"
#include "mainwindowfixture.h"
#include "trafficlogmodel.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

namespace {

constexpr int Patience = 10000; // ms
// Looks in the tests come faster than the program's once a second.
constexpr int TestLookMs = 10;

PortReconnect &reconnectOf(MainWindowFixture &f)
{
    auto *reconnect = f.window().findChild<PortReconnect *>();
    if (!reconnect)
        qFatal("the tool window does not reconnect");
    return *reconnect;
}

void tick(MainWindowFixture &f)
{
    f.window().client()->observationPanel()->tick();
}

QString statusText(MainWindowFixture &f)
{
    auto *label = f.find<QLabel>(QStringLiteral("portReconnectStatus"));
    return label->isHidden() ? QString() : label->text();
}

// The device under COM1 goes away while a loop runs, as an unplugged adapter does.
void loseTheDevice(MainWindowFixture &f)
{
    f.serial.available = false;
    f.serial.unplug();
}

ToolOptions optionsWithReconnect(bool on)
{
    ToolOptions options;
    options.autoReconnect = on;
    return options;
}

} // namespace

class TestReconnect : public QObject
{
    Q_OBJECT
private slots:
    void looksOnceASecond()
    {
        MainWindowFixture f;
        QCOMPARE(reconnectOf(f).lookInterval(), 1000);
        QVERIFY(reconnectOf(f).isEnabled());
        QVERIFY(!reconnectOf(f).isWatching());
    }

    void deviceBackReopensWithTheSameSettingsAndTheLoopGoesOn()
    {
        MainWindowFixture f;
        f.window().show();
        reconnectOf(f).setLookInterval(TestLookMs);
        QCOMPARE(f.serial.openedPorts, QList<qint16>{1});
        f.click("cmdOneM");
        tick(f);
        QCOMPARE(f.serial.written.size(), 1);

        loseTheDevice(f);
        QVERIFY(reconnectOf(f).isWatching());
        QVERIFY(statusText(f).startsWith(QStringLiteral("COM1 已断开 ")));
        QVERIFY(statusText(f).endsWith(QStringLiteral("，等待重新连接")));
        // While it is gone the loop waits, sending nothing and opening no box that would hold an
        // unattended station; the status bar and the log say the device went away.
        tick(f);
        tick(f);
        QCOMPARE(f.messages.texts(), QStringList());
        QCOMPARE(f.serial.written.size(), 1);
        QVERIFY(!f.window().client()->state().portReady);
        f.shell().log().flush();
        QCOMPARE(f.shell().log().row(f.shell().log().rowCount() - 1).result,
                 QStringLiteral("串口设备 %1 已断开").arg(portDevice(1, f.home())));
        // Looking is a look at the path only: nothing is opened while the device is away.
        const int looks = f.serial.presenceLooks;
        QTRY_VERIFY_WITH_TIMEOUT(f.serial.presenceLooks >= looks + 3, Patience);
        QCOMPARE(f.serial.openedPorts, QList<qint16>{1});
        QVERIFY(!f.serial.isOpen());

        f.serial.available = true;
        QTRY_VERIFY_WITH_TIMEOUT(f.serial.isOpen(), Patience);
        QCOMPARE(f.serial.openedPorts, (QList<qint16>{1, 1}));
        QCOMPARE(f.serial.settings().port, qint16(1));
        QCOMPARE(f.serial.openedBaud, 9600);
        QCOMPARE(f.serial.expected(), 1);
        QVERIFY(f.window().client()->state().portReady);
        QVERIFY(!reconnectOf(f).isWatching());
        QVERIFY(statusText(f).startsWith(QStringLiteral("COM1 已重新连接 ")));
        // The running loop goes on sending, with no further box.
        tick(f);
        QCOMPARE(f.serial.written.size(), 2);
        QCOMPARE(f.serial.written.last().toHex(), QByteArray("010300000002c40b"));
        QVERIFY(f.messages.shown.isEmpty());
    }

    // With the option off nobody reopens the port, and the loop's next poll finds it closed and
    // says so in its box, once; the later ticks wait.
    void lossUnderALoopWithTheOptionOffShowsTheBox()
    {
        MainWindowFixture f(QByteArray("[options]\nautoReconnect=false\n"));
        f.click("cmdOneM");
        tick(f);
        QCOMPARE(f.serial.written.size(), 1);
        loseTheDevice(f);
        QVERIFY(statusText(f).startsWith(QStringLiteral("COM1 已断开 ")));
        QVERIFY(f.window().client()->state().portReady);
        tick(f);
        tick(f);
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("打开串口出错，请确定串口是否已被占用")});
        QCOMPARE(f.serial.written.size(), 1);
        QVERIFY(!f.window().client()->state().portReady);
        QVERIFY(!reconnectOf(f).isWatching());
    }

    // What stops the looking, each with the device back afterwards: the port stays as it was left.
    void stopsLooking_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("another port chosen") << "choose COM2";
        QTest::newRow("option turned off") << "option off";
        QTest::newRow("window closed") << "close";
    }
    void stopsLooking()
    {
        QFETCH(QString, how);
        MainWindowFixture f;
        f.window().show();
        reconnectOf(f).setLookInterval(TestLookMs);
        loseTheDevice(f);
        QVERIFY(reconnectOf(f).isWatching());
        if (how == QLatin1String("choose COM2")) {
            f.serial.available = true;
            auto *combo = f.find<QComboBox>(QStringLiteral("Combo1"));
            combo->setCurrentIndex(1);
            emit combo->activated(1);
            QCOMPARE(f.serial.openedPorts, (QList<qint16>{1, 2}));
        } else if (how == QLatin1String("option off")) {
            f.dialogs.optionsAnswer = optionsWithReconnect(false);
            f.shell().editOptions();
            QVERIFY(!reconnectOf(f).isEnabled());
        } else {
            f.window().close();
        }
        QVERIFY(!reconnectOf(f).isWatching());
        f.serial.available = true;
        const int looks = f.serial.presenceLooks;
        QTest::qWait(10 * TestLookMs); // nothing to wait for: nothing may happen
        QCOMPARE(f.serial.presenceLooks, looks);
        QCOMPARE(f.serial.openedPorts.last(), how == QLatin1String("choose COM2") ? qint16(2) : qint16(1));
        QCOMPARE(f.serial.isOpen(), how == QLatin1String("choose COM2"));
    }

    // Off, the loss is still told; turned on again while the port is still lost, looking resumes.
    void optionBackOnResumesLooking()
    {
        MainWindowFixture f(QByteArray("[options]\nautoReconnect=false\n"));
        reconnectOf(f).setLookInterval(TestLookMs);
        QVERIFY(!reconnectOf(f).isEnabled());
        loseTheDevice(f);
        QVERIFY(!reconnectOf(f).isWatching());
        QVERIFY(statusText(f).startsWith(QStringLiteral("COM1 已断开 ")));
        f.serial.available = true;
        f.dialogs.optionsAnswer = optionsWithReconnect(true);
        f.shell().editOptions();
        QTRY_VERIFY_WITH_TIMEOUT(f.serial.isOpen(), Patience);
        QCOMPARE(f.serial.openedPorts, (QList<qint16>{1, 1}));
    }

    // Only a device that went away calls for it: a refused write leaves the port open, and an
    // open that fails at start-up is the operator's to retry.
    void otherLineTroubleStartsNothing()
    {
        MainWindowFixture f;
        f.serial.fail(LineError::WriteRefused);
        f.serial.fail(LineError::Framing);
        QVERIFY(!reconnectOf(f).isWatching());
        QCOMPARE(statusText(f), QString());

        MainWindowFixture absent(QByteArray(), false);
        absent.serial.available = false;
        absent.window().startUp();
        QVERIFY(!absent.serial.isOpen());
        QVERIFY(!reconnectOf(absent).isWatching());
    }
};

QTEST_MAIN(TestReconnect)
#include "tst_reconnect.moc"
