// Start-up from comm.set, choosing a port, and "保存设置", with a fake serial link.
#include "commsettings.h"
#include "controls.h"
#include "clientarea.h"
#include "statuslight.h"
#include "mainwindowfixture.h"
#include "trafficlogmodel.h"
#include "windowfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

// Why the port is not open when the closed-port box appears.
enum class Closed { NotFound, PermissionDenied, Busy, Unplugged, NeverChosen };
// Registers the enum with Qt's meta-type system, through which the test tables store and fetch
// their column values.
Q_DECLARE_METATYPE(Closed)
Q_DECLARE_METATYPE(OpenFailure)

enum class SaveObstacle { NoPortChosen, PortHeldElsewhere, DeviceAbsent, FileNotReplaceable };
Q_DECLARE_METATYPE(SaveObstacle)
Q_DECLARE_METATYPE(MessageIcon)

class TestStartup : public QObject
{
    Q_OBJECT
private:
    // Gives the text only if it belongs to the chosen item. An editable box can show text with no
    // item behind it: after a start at 2400, Combo2 shows 19200 while this returns an empty
    // string.
    static QString selectedText(WindowFixture &f, const char *combo)
    {
        auto *box = f.find<QComboBox>(QLatin1String(combo));
        const int index = box->currentIndex();
        return index >= 0 && box->itemText(index) == box->currentText() ? box->currentText() : QString();
    }
    // Picks an item as the operator would. setCurrentIndex() alone does not emit activated(),
    // which Qt keeps for a choice by the user, so the signal is sent by hand. A failed check in
    // here leaves only this helper; the calling test runs on.
    static void choose(WindowFixture &f, const char *combo, const QString &item)
    {
        auto *box = f.find<QComboBox>(QLatin1String(combo));
        const int index = box->findText(item);
        QVERIFY(index >= 0);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // The controls the focus visits from the start, pressing Tab, of those inside within.
    static QStringList focusStops(QWidget &window, const QWidget &within, int presses)
    {
        window.show();
        window.activateWindow();
        // Focus and Tab need an active window. If it does not become active, a single marker is
        // returned in place of the stops.
        if (!QTest::qWaitForWindowActive(&window))
            return {QStringLiteral("<not active>")};
        QStringList stops;
        // The focus is noted before each Tab, so the first entry is where the focus starts and 40
        // presses give 41 looks.
        for (int press = 0; press <= presses; ++press) {
            QWidget *focus = QApplication::focusWidget();
            // A look that finds the focus elsewhere in the window adds nothing, so the list can be
            // shorter than the number of looks. A scroll area is noted even outside the given
            // widget, so that one taking the focus shows up as an extra stop.
            if (!focus)
                stops << QStringLiteral("<none>");
            else if (within.isAncestorOf(focus) || qobject_cast<QScrollArea *>(focus))
                stops << focus->objectName();
            QTest::keyClick(focus ? focus : &window, Qt::Key_Tab);
        }
        return stops;
    }
    // The marker keeps a file that cannot be opened apart from one that is empty.
    static QByteArray fileBytes(WindowFixture &f)
    {
        QFile file(commSettingsPath(f.home()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private slots:
    void startUp_data()
    {
        QTest::addColumn<QByteArray>("commSet");
        QTest::addColumn<QString>("port"); // selected item, empty for none
        QTest::addColumn<QString>("rate"); // selected item, empty for none
        QTest::addColumn<QString>("shownRate");
        QTest::addColumn<int>("openedPort"); // 0: not opened
        QTest::addColumn<int>("baud");
        QTest::newRow("4,9600") << QByteArray("4,9600\r\n") << "COM4"
                                << "9600"
                                << "9600" << 4 << 9600;
        // A rate of 0 does not cost the port: COM3 is opened, at 9600 instead.
        QTest::newRow("rate 0") << QByteArray("3,0\r\n") << "COM3"
                                << "9600"
                                << "9600" << 3 << 9600;
        // 2400 is in force though no item of Combo2 stands for it. The box shows 19200 without a
        // selection, so what it shows and what the line uses differ.
        QTest::newRow("rate 2400") << QByteArray("2,2400\r\n") << "COM2"
                                   << ""
                                   << "19200" << 2 << 2400;
        // A line break separates the two values as well as a comma does, and the blanks around
        // them are ignored.
        QTest::newRow("two lines") << QByteArray(" 5 \r\n 14400 \r\n") << "COM5"
                                   << "14400"
                                   << "14400" << 5 << 14400;
        // A port number past 16 selects and opens nothing.
        QTest::newRow("port 17") << QByteArray("17,9600\r\n") << ""
                                 << "9600"
                                 << "9600" << 0 << 0;
        QTest::newRow("missing") << QByteArray() << ""
                                 << "9600"
                                 << "9600" << 0 << 0;
        QTest::newRow("short") << QByteArray("4") << ""
                               << "9600"
                               << "9600" << 0 << 0;
        QTest::newRow("garbage") << QByteArray("COM4 at 9600") << ""
                                 << "9600"
                                 << "9600" << 0 << 0;
        // 38400 is above 32767, the largest signed 16-bit number. The valid port before it is
        // given up too: COM4 is neither selected nor opened.
        QTest::newRow("past 16 bits") << QByteArray("4,38400\r\n") << ""
                                      << "9600"
                                      << "9600" << 0 << 0;
    }
    void startUp()
    {
        QFETCH(QByteArray, commSet);
        QFETCH(QString, port);
        QFETCH(QString, rate);
        QFETCH(QString, shownRate);
        QFETCH(int, openedPort);
        QFETCH(int, baud);
        WindowFixture f(commSet);
        QCOMPARE(selectedText(f, "Combo1"), port);
        QCOMPARE(selectedText(f, "Combo2"), rate);
        QCOMPARE(f.find<QComboBox>("Combo2")->currentText(), shownRate);
        QCOMPARE(f.serial.isOpen(), openedPort != 0);
        QCOMPARE(f.state().portReady, openedPort != 0);
        if (openedPort) {
            QCOMPARE(f.serial.openedPorts, QList<qint16>{qint16(openedPort)});
            QCOMPARE(f.serial.openedBaud, baud);
            // One expected byte means that every arrival is reported, however short the piece.
            QCOMPARE(f.serial.expected(), 1);
        } else {
            // An unusable file must not lead to an open with some default port.
            QVERIFY(f.serial.openedPorts.isEmpty());
        }
        QCOMPARE(f.text("txtStationID"), QStringLiteral("1"));
        QCOMPARE(f.light(), Light::NotConnected);
        QVERIFY(f.find("PictureShow")->isVisibleTo(&f.window()));
        QVERIFY(f.messages.shown.isEmpty());
    }

    void startUpWithAbsentPortStillSetsPortReady()
    {
        // Open failures are found by the next request, not reported here.
        WindowFixture f(QByteArray(), false);
        // The fixture has not started the window yet, so the missing device and the file are both
        // in place before startUp() looks for them.
        f.serial.available = false;
        QFile file(commSettingsPath(f.home()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("4,9600\r\n");
        file.close();
        f.window().startUp();
        QVERIFY(!f.serial.isOpen());
        // portReady says that a port was set up, not that the line is open. It stays true after
        // the failed open, and the next poll is what finds the line closed and clears it.
        QVERIFY(f.state().portReady);
        QVERIFY(f.messages.shown.isEmpty());
    }

    void saveWritesTheFile_data()
    {
        QTest::addColumn<QByteArray>("commSet");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("rate"); // empty: leave Combo2 as start-up left it
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("COM3 19200") << QByteArray("1,9600\r\n") << "COM3"
                                    << "19200" << QByteArray("3,19200\r\n");
        // With no item chosen in Combo2, 4800 is stored: neither the 2400 in force nor the 19200
        // the box shows.
        QTest::newRow("no rate chosen") << QByteArray("2,2400\r\n") << ""
                                        << "" << QByteArray("2,4800\r\n");
        QTest::newRow("COM16 14400") << QByteArray("1,9600\r\n") << "COM16"
                                     << "14400" << QByteArray("16,14400\r\n");
    }
    void saveWritesTheFile()
    {
        QFETCH(QByteArray, commSet);
        QFETCH(QString, port);
        QFETCH(QString, rate);
        QFETCH(QByteArray, stored);
        WindowFixture f(commSet);
        // Only the index changes and activated() is not sent, so choosing reopens nothing here.
        // Whatever happens to the line and the file comes from the save button.
        if (!port.isEmpty())
            f.find<QComboBox>("Combo1")->setCurrentIndex(f.find<QComboBox>("Combo1")->findText(port));
        if (!rate.isEmpty())
            f.find<QComboBox>("Combo2")->setCurrentIndex(f.find<QComboBox>("Combo2")->findText(rate));
        f.click("cmdCom");
        QCOMPARE(fileBytes(f), stored);
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown[0].text, QStringLiteral("串口设置保存成功"));
        QCOMPARE(f.messages.shown[0].title, QStringLiteral("系统提示"));
        QCOMPARE(f.messages.shown[0].icon, MessageIcon::None);
        QVERIFY(f.serial.isOpen());
        QVERIFY(f.state().portReady);

        // The next start opens what was stored.
        WindowFixture again(stored);
        // The expected values are cut from the stored line: "3,19200" gives port 3 before the
        // comma and rate 19200 after it, with the line end trimmed.
        QCOMPARE(again.serial.openedPorts.last(), qint16(stored.left(stored.indexOf(',')).toInt()));
        QCOMPARE(again.serial.openedBaud, stored.mid(stored.indexOf(',') + 1).trimmed().toInt());
    }

    // "保存设置" against each thing that can stand in its way. The line is closed first in every case;
    // what is stored, what the operator is told and whether the next poll goes out follow the row.
    void saveMeetsAnObstacle_data()
    {
        QTest::addColumn<SaveObstacle>("obstacle");
        QTest::addColumn<int>("portItem"); // -1: "COM4" typed into Combo1, no item chosen
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<MessageIcon>("icon");
        QTest::addColumn<QByteArray>("stored"); // comm.set afterwards; empty: still a directory
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("lastOpened"); // the port the line last opened
        const QString programTitle = QStringLiteral("KT7416R土壤水分温度传感器工具软件");
        // Typed text is not a choice, even when it names a port. The save stops after closing the
        // line, so the file keeps COM1 and the line stays closed.
        QTest::newRow("no port chosen: 请选择端口")
            << SaveObstacle::NoPortChosen << -1 << QStringLiteral("请选择端口") << programTitle
            << MessageIcon::None << QByteArray("1,9600\r\n") << false << 1;
        // COM2 is chosen, but the line cannot be closed. It stays open on COM1, and the file is
        // left alone.
        QTest::newRow("port held elsewhere: 所选的串行端口已被其他设备所使用!")
            << SaveObstacle::PortHeldElsewhere << 1 << QStringLiteral("所选的串行端口已被其他设备所使用!")
            << QStringLiteral("系统信息") << MessageIcon::Warning << QByteArray("1,9600\r\n") << true << 1;
        // COM3 is stored and success is reported although it cannot be opened. The last opened
        // port stays 1, because a failed open is not added to the list.
        QTest::newRow("device absent: stored all the same")
            << SaveObstacle::DeviceAbsent << 2 << QStringLiteral("串口设置保存成功") << QStringLiteral("系统提示")
            << MessageIcon::None << QByteArray("3,9600\r\n") << false << 1;
        // A directory where comm.set should be: nothing can replace it, as on a read-only medium.
        QTest::newRow("comm.set cannot be replaced: 串口设置保存失败")
            << SaveObstacle::FileNotReplaceable << 4 << QStringLiteral("串口设置保存失败")
            << QStringLiteral("系统信息") << MessageIcon::Warning << QByteArray() << true << 5;
    }
    void saveMeetsAnObstacle()
    {
        QFETCH(SaveObstacle, obstacle);
        QFETCH(int, portItem);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(MessageIcon, icon);
        QFETCH(QByteArray, stored);
        QFETCH(bool, open);
        QFETCH(int, lastOpened);
        WindowFixture f("1,9600\r\n");
        // The obstacle is set up only after a good start on COM1, so that it meets the save and
        // not the start-up.
        QVERIFY(f.serial.isOpen());
        switch (obstacle) {
        case SaveObstacle::NoPortChosen:
            break;
        case SaveObstacle::PortHeldElsewhere:
            f.serial.stuckOpen = true;
            break;
        case SaveObstacle::DeviceAbsent:
            f.serial.available = false;
            break;
        case SaveObstacle::FileNotReplaceable:
            // The file has to go first, as a directory of the same name cannot be made beside it.
            QVERIFY(QFile::remove(commSettingsPath(f.home())));
            QVERIFY(QDir(f.home()).mkdir(QStringLiteral("comm.set")));
            break;
        }
        auto *combo = f.find<QComboBox>("Combo1");
        // The index is set before the text, because changing the index rewrites the edit line and
        // would wipe out a typed COM4.
        combo->setCurrentIndex(portItem);
        if (portItem < 0)
            combo->setEditText(QStringLiteral("COM4"));
        f.click("cmdCom");

        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown[0].text, text);
        QCOMPARE(f.messages.shown[0].title, title);
        QCOMPARE(f.messages.shown[0].icon, icon);
        if (stored.isEmpty())
            QVERIFY(QFileInfo(commSettingsPath(f.home())).isDir());
        else
            QCOMPARE(fileBytes(f), stored);
        QCOMPARE(f.serial.isOpen(), open);
        QCOMPARE(f.serial.openedPorts.last(), qint16(lastOpened));
        QVERIFY(f.state().portReady); // no save clears it; only a poll on a closed port does

        // The next poll goes out on an open line and finds a closed one closed.
        const qsizetype written = f.serial.written.size();
        f.click("comDoOnce");
        // An open line sends exactly one request more; a closed one sends none and shows the
        // closed-port box instead.
        QCOMPARE(f.serial.written.size(), written + (open ? 1 : 0));
        // The first box belongs to the save and was checked above, so it is skipped.
        QCOMPARE(f.messages.texts().mid(1), open ? QStringList()
                                                 : QStringList{QStringLiteral("打开串口出错，请确定串口是否已被占用")});
    }

    void choosingAPortKeepsTheRateInForce()
    {
        WindowFixture f("1,9600\r\n");
        // Sets the item without activated() or a save, so 19200 is only shown. The port chosen
        // next must still open at 9600.
        f.find<QComboBox>("Combo2")->setCurrentIndex(3); // 19200, not saved
        choose(f, "Combo1", QStringLiteral("COM6"));
        QCOMPARE(f.serial.openedPorts, (QList<qint16>{1, 6}));
        QCOMPARE(f.serial.openedBaud, 9600);
        QCOMPARE(fileBytes(f), QByteArray("1,9600\r\n"));
        QVERIFY(f.messages.shown.isEmpty());
    }

    void choosingAPortHeldElsewhereStopsSilently()
    {
        WindowFixture f("1,9600\r\n");
        f.serial.stuckOpen = true;
        // Start-up left this true. It is cleared so that the check below can tell whether a choice
        // that failed sets it again.
        f.state().portReady = false;
        choose(f, "Combo1", QStringLiteral("COM2"));
        QVERIFY(!f.state().portReady);
        QVERIFY(f.messages.shown.isEmpty());
    }

    // The closed-port box keeps its words whatever closed the port; the status bar's last outcome
    // and the traffic log's row beside it say why, naming the device the port maps to.
    void closedPortBoxHasItsCauseBeside_data()
    {
        QTest::addColumn<Closed>("closed");
        QTest::addColumn<QString>("outcome"); // the status bar's last outcome, %1 for the device
        QTest::newRow("not found") << Closed::NotFound << "无法打开 %1：找不到设备：检查适配器是否插好，或在 串口号 中另选串口";
        QTest::newRow("permission denied")
            << Closed::PermissionDenied
            << "无法打开 %1：没有权限：把用户加入 dialout 组（sudo usermod -aG dialout $USER），然后重新登录";
        QTest::newRow("busy") << Closed::Busy << "无法打开 %1：已被占用：另一个程序打开了它，关闭那个程序后重新选择串口";
        QTest::newRow("adapter unplugged") << Closed::Unplugged << "串口设备 %1 已断开：检查 USB 转 RS-485 适配器是否插好";
        QTest::newRow("port never chosen") << Closed::NeverChosen << "未选择串口：在 串口号 中选择串口";
    }
    void closedPortBoxHasItsCauseBeside()
    {
        QFETCH(Closed, closed);
        QFETCH(QString, outcome);
        // Start-up is held back until the port map, comm.set and the state of the device are
        // ready, since the outcome depends on all three.
        MainWindowFixture f(QByteArray(), false);
        // COM1 maps to a device of its own, so that the path shown can only have come from the map.
        const QString device = QDir(f.home()).filePath(QStringLiteral("ttyKT7416"));
        QVERIFY(QDir(f.home()).mkpath(QStringLiteral("ports")));
        QFile map(QDir(f.home()).filePath(QStringLiteral("ports/com1")));
        QVERIFY(map.open(QIODevice::WriteOnly));
        map.write(device.toLocal8Bit() + "\n");
        map.close();
        // Port 17 is out of range, so start-up finds no port to open and the poll has no device to
        // name.
        if (closed == Closed::NeverChosen) {
            QFile comm(commSettingsPath(f.home()));
            QVERIFY(comm.open(QIODevice::WriteOnly));
            comm.write("17,9600\r\n");
        }
        // Holds just the cases in which the open itself is refused. An unplugged adapter must open
        // first, and a port never chosen is not tried at all, so those two are arranged
        // separately.
        static const QMap<Closed, OpenFailure> refusals = {{Closed::NotFound, OpenFailure::NotFound},
                                                            {Closed::PermissionDenied, OpenFailure::PermissionDenied},
                                                            {Closed::Busy, OpenFailure::Busy}};
        if (refusals.contains(closed)) {
            f.serial.available = false;
            f.serial.whyUnavailable = refusals.value(closed);
        }
        f.window().startUp();
        // The port has to be open before the loss; otherwise this would be one more failed open
        // with another outcome.
        if (closed == Closed::Unplugged) {
            QVERIFY(f.serial.isOpen());
            // Marked absent before the unplugging, so that the program's own reconnecting finds no
            // device and cannot reopen the port before the poll.
            f.serial.available = false;
            f.serial.unplug();
        }
        QVERIFY(!f.serial.isOpen());

        f.click("comDoOnce");
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("打开串口出错，请确定串口是否已被占用")});
        // The text for a port never chosen has no place for a device, and arg() on such a string
        // would print a warning.
        const QString expected = outcome.contains(QLatin1String("%1")) ? outcome.arg(device) : outcome;
        QTRY_COMPARE_WITH_TIMEOUT(f.find<QLabel>(QStringLiteral("lastOutcome"))->text(), expected, 10000);
        TrafficLogModel &log = f.shell().log();
        // Flushed so that the row count and the row read below include what was just logged.
        log.flush();
        QCOMPARE(log.rowCount(), 1);
        // The status bar's sentence is the row's result and hint joined by a colon. For the
        // unplugged adapter, the result ends at 已断开 and the hint starts at 检查.
        QCOMPARE(log.row(0).result + QStringLiteral("：") + log.row(0).hint, expected);
        QCOMPARE(log.row(0).description, closed == Closed::NeverChosen ? QString() : device);
        QVERIFY(log.row(0).problem);
    }

    // 使用 in the scan's dialog: the found rate is the one in force, the port reopened at it, the
    // next poll goes out at it, and comm.set keeps what it held until "保存设置" stores it.
    void foundRateIsInForceButNotSaved()
    {
        MainWindowFixture f;
        // A hidden label counts as no note, whatever text it still holds.
        auto rateStatus = [&] {
            auto *label = f.find<QLabel>(QStringLiteral("portRateStatus"));
            return label->isHidden() ? QString() : label->text();
        };
        QCOMPARE(f.serial.openedBaud, 9600);
        QCOMPARE(rateStatus(), QString());

        // Passes the found rate and station. The list {1, 1} checked next shows that the same port
        // was opened a second time, which puts the new rate on the line.
        f.window().client()->showFoundSensor(19200, 7);
        QCOMPARE(f.serial.openedPorts, (QList<qint16>{1, 1}));
        QVERIFY(f.serial.isOpen());
        QCOMPARE(f.serial.settings().baudRate, 19200);
        QCOMPARE(f.serial.openedBaud, 19200);
        QCOMPARE(f.serial.expected(), 1);
        QVERIFY(f.window().client()->state().portReady);
        auto *rates = f.find<QComboBox>(QStringLiteral("Combo2"));
        QCOMPARE(rates->currentText(), QStringLiteral("19200"));
        // The index is checked besides the text, because an editable box could show 19200 with no
        // item chosen, and a save would then store another rate.
        QCOMPARE(rates->currentIndex(), 3);
        QCOMPARE(f.text("txtStationID"), QStringLiteral("7"));
        QCOMPARE(rateStatus(), QStringLiteral("波特率 19200 已生效，未保存（保存设置 可保存）"));
        QFile comm(commSettingsPath(f.home()));
        QVERIFY(comm.open(QIODevice::ReadOnly));
        QCOMPARE(comm.readAll(), QByteArray("1,9600\r\n"));
        // Closed here because the same QFile is opened again after the save, and open() fails on a
        // file that is still open.
        comm.close();

        f.click("comDoOnce");
        QCOMPARE(f.serial.written.size(), 1);
        // A Modbus RTU read: station 07, function 03, start register 0000, count 0002, then the
        // CRC with its low byte first. The first byte shows that the found station is used, not
        // the 1 set at start-up.
        QCOMPARE(f.serial.written.first().toHex(), QByteArray("070300000002c46d"));
        QCOMPARE(f.serial.openedBaud, 19200);

        // Choosing a port keeps the rate in force; saving stores it and the note goes.
        auto *ports = f.find<QComboBox>(QStringLiteral("Combo1"));
        ports->setCurrentIndex(1);
        emit ports->activated(1);
        QCOMPARE(f.serial.openedPorts.last(), qint16(2));
        QCOMPARE(f.serial.openedBaud, 19200);
        QVERIFY(!rateStatus().isEmpty());
        // The save takes both the new port and the found rate, so the file becomes "2,19200" and
        // nothing unsaved is left to note.
        f.click("cmdCom");
        QVERIFY(comm.open(QIODevice::ReadOnly));
        QCOMPARE(comm.readAll(), QByteArray("2,19200\r\n"));
        QCOMPARE(rateStatus(), QString());
        QVERIFY(f.messages.texts().contains(QStringLiteral("串口设置保存成功")));
    }

    // Typing in either box, then leaving it (focus elsewhere or Return), must not reopen, close or
    // save anything: the inline completer would otherwise turn "c" into "COM1" and act on it.
    void typingInTheBoxesActsOnNothing_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pressReturn");
        QTest::newRow("Combo1 c, focus elsewhere") << "Combo1" << "c" << false;
        QTest::newRow("Combo1 c, Return") << "Combo1" << "c" << true;
        // Even the full name of an existing item, confirmed with Return, is typing and not a
        // choice from the list.
        QTest::newRow("Combo1 COM2, Return") << "Combo1" << "COM2" << true;
        QTest::newRow("Combo2 1, focus elsewhere") << "Combo2" << "1" << false;
        QTest::newRow("Combo2 4800, Return") << "Combo2" << "4800" << true;
    }
    void typingInTheBoxesActsOnNothing()
    {
        QFETCH(QString, combo);
        QFETCH(QString, typed);
        QFETCH(bool, pressReturn);
        WindowFixture f("4,9600\r\n");
        QCOMPARE(f.serial.openedPorts, QList<qint16>{4});
        f.window().show();
        f.window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window()));
        auto *box = f.find<QComboBox>(combo);
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        // The typed keys replace the old text instead of being added to it. They go in as key
        // events, so the completer takes part as it does for an operator.
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), typed);
        if (pressReturn)
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        // Every row ends by leaving the box, since losing the focus also ends an edit and could
        // set off an action.
        auto *elsewhere = f.find<QLineEdit>("txtTimerSet");
        elsewhere->setFocus();
        QTRY_VERIFY(elsewhere->hasFocus());
        QCoreApplication::processEvents();

        QVERIFY(f.serial.isOpen());
        // Still a single entry: a port closed and opened again with the same settings would leave
        // two and be caught here.
        QCOMPARE(f.serial.openedPorts, QList<qint16>{4});
        QCOMPARE(f.serial.settings().port, qint16(4));
        QCOMPARE(f.serial.openedBaud, 9600);
        QCOMPARE(fileBytes(f), QByteArray("4,9600\r\n"));
        QVERIFY(f.messages.shown.isEmpty());
    }

    // The slant stroke between the two counters spans both its points, no pixel lost either way.
    void strokesSpanTheirPoints_data()
    {
        QTest::addColumn<QString>("name");
        // Pixels (twips / 15) from the smaller coordinate to one past the larger, room for the pen.
        QTest::addColumn<QRect>("place");
        // x runs from 2040 / 15 = 136 to 2160 / 15 = 144, y from 240 / 15 = 16 to 480 / 15 = 32.
        // Adding one gives the corner (145, 33). QRect counts both corners as inside, so the
        // widget is 10 by 18 pixels.
        QTest::newRow("Line1_0 (2160,240)-(2040,480)") << "Line1_0" << QRect(QPoint(136, 16), QPoint(145, 33));
        // An upright stroke has the same x twice, 840 / 15 = 56, and still gets columns 56 and 57.
        // Without the extra one it would be a single pixel wide.
        QTest::newRow("Line1_2 (840,240)-(840,1200)") << "Line1_2" << QRect(QPoint(56, 16), QPoint(57, 81));
        QTest::newRow("Line2 (6600,240)-(6600,3120)") << "Line2" << QRect(QPoint(440, 16), QPoint(441, 209));
    }
    void strokesSpanTheirPoints()
    {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        WindowFixture f;
        auto *stroke = f.find<LineWidget>(name);
        QCOMPARE(stroke->geometry(), place);
        const QLine line = stroke->line();
        // The line is in the widget's own coordinates. An end outside its rectangle would be
        // clipped when drawn, so both ends are checked, whichever way the stroke slants.
        QVERIFY(stroke->rect().contains(line.p1()));
        QVERIFY(stroke->rect().contains(line.p2()));
    }

    void portItemsShowTheirDevices()
    {
        WindowFixture f(QByteArray(), false);
        QDir(f.home()).mkdir(QStringLiteral("ports"));
        // A map entry may be a link to the device, as here, or a text file holding the path, as
        // for com2 below. Both must give the device as the tooltip.
        QFile::link(QStringLiteral("/dev/null"), f.home() + QStringLiteral("/ports/com1"));
        QFile file(f.home() + QStringLiteral("/ports/com2"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("/dev/ttyUSB0\n");
        file.close();
        // The fixture's own window was built before the map existed, so a second client area is
        // built to pick up the entries.
        ClientArea window(f.serial, f.messages, f.home());
        auto *combo = window.findChild<QComboBox *>(QStringLiteral("Combo1"));
        QCOMPARE(combo->itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("/dev/null"));
        QCOMPARE(combo->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyUSB0"));
        // COM3 has no entry and falls back to the system's serial device numbered one lower: 3 - 1
        // = 2.
        QCOMPARE(combo->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyS2"));
    }

    // The bars around the client area take nothing from its keyboard use: the same control has the
    // focus at start and Tab visits the client's controls in the same order.
    void toolWindowKeepsTheClientsFocus_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::newRow("room to spare") << QRect(0, 0, 1920, 1080);
        QTest::newRow("too small: the client area scrolls") << QRect(0, 0, 800, 600);
    }
    void toolWindowKeepsTheClientsFocus()
    {
        QFETCH(QRect, screen);
        WindowFixture alone;
        // The client area by itself sets the order that the tool window has to match.
        const QStringList expected = focusStops(alone.window(), alone.window(), 40);
        QVERIFY(!expected.isEmpty());
        // Stops are compared by object name, so an unnamed first control would make the comparison
        // say little.
        QVERIFY2(!expected.first().isEmpty(), qPrintable(expected.join(u' ')));

        MainWindowFixture tool;
        tool.window().fitInto(screen);
        // The client area is 747 pixels high: it fits a screen of 1080 without a scroll area, but
        // not one of 600.
        QCOMPARE(tool.window().findChild<QScrollArea *>() != nullptr, screen.height() < 800);
        // More presses than for the client area alone, as some Tabs land on the surrounding bars
        // and are not noted. Only the first stops, as many as expected, are compared.
        const QStringList stops = focusStops(tool.window(), *tool.window().client(), 60);
        QCOMPARE(stops.mid(0, expected.size()), expected);
    }

    void windowIsFixed()
    {
        WindowFixture f;
        QCOMPARE(f.window().size(), QSize(859, 747));
        // Equal minimum and maximum sizes are what keep the window from being resized.
        QCOMPARE(f.window().minimumSize(), f.window().maximumSize());
        const Qt::WindowFlags flags = f.window().windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(
            f.window().windowTitle().startsWith(QStringLiteral("KT7416R及KT9531R水分温度传感器工具软件-")));
        // value(0) gives an invalid size if the icon is empty, so a missing icon fails the
        // comparison instead of reading past the end of the list.
        QCOMPARE(f.window().windowIcon().availableSizes().value(0), QSize(32, 32));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below it
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
