// The tool window watching its line through the fake link: every poll's outcome in the status bar
// and the traffic log, 清零, the 通讯记录 window, recording to a file (also to one that cannot be
// written) and 去除回显 letting the client area read an echoing adapter's answers.
#include "figureslabel.h"
#include "fonts.h"
#include "language.h"
#include "linemonitor.h"
#include "mainwindow.h"
#include "painting.h"
#include "portmap.h"
#include "statuslight.h"
#include "steadystream.h"
#include "toolwindowfixture.h"
#include "trafficlogmodel.h"
#include "trafficlogwindow.h"
#include "trafficrecorder.h"
#include "trafficstatus.h"
#include "trafficuitexts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

const QByteArray Poll = QByteArray::fromHex("010300000002C40B");
// 23.45 % and 26.00 ℃ from address 1.
const QByteArray Answer = QByteArray::fromHex("01030409290A282ED9");

// How long a test waits for an event; nothing is timed against it.
constexpr int Patience = 5000;

QString counters(int sent, int normal, int noAnswer, int crc, int exception, int other)
{
    return QStringLiteral("发送 %1 · 正常 %2 · 无应答 %3 · 校验错误 %4 · 异常 %5 · 其他 %6")
        .arg(sent)
        .arg(normal)
        .arg(noAnswer)
        .arg(crc)
        .arg(exception)
        .arg(other);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A tool window whose options are set before it starts: a short answer timeout keeps the tests
// that wait for 无应答 quick.
struct TrafficFixture : ToolWindowFixture
{
    explicit TrafficFixture(bool removeEcho = false)
        : ToolWindowFixture(QByteArray("[options]\nanswerTimeoutMs=50\nremoveEcho=") +
                            (removeEcho ? "true" : "false") + "\n")
    {
    }

    QLabel *label(const QString &name) { return window().findChild<QLabel *>(name); }
    QString statusText(const QString &name) { return label(name)->text(); }

    // One poll through the client area, answered by the pieces, and waits for its transaction.
    void poll(const QList<QByteArray> &pieces)
    {
        const qint64 before = shell().status().counters().count(traffictexts::Counter::Sent);
        click("comDoOnce");
        for (const QByteArray &piece : pieces)
            serial.receive(piece);
        QTRY_VERIFY_WITH_TIMEOUT(!shell().monitor().hasOpenTransaction(), Patience);
        QCOMPARE(shell().status().counters().count(traffictexts::Counter::Sent), before + 1);
    }
};

} // namespace

class TestTraffic : public QObject
{
    Q_OBJECT
private slots:
    void pollOutcomeInTheStatusBarAndLog_data()
    {
        QTest::addColumn<bool>("removeEcho");
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("outcome"); // the status bar's last outcome
        QTest::addColumn<QString>("counted"); // its counters afterwards
        QTest::addColumn<QStringList>("results"); // 结果 of the log's rows
        auto hex = [](const char *text) { return QByteArray::fromHex(text); };
        QTest::newRow("01030409290A282ED9 whole")
            << false << QList<QByteArray>{Answer} << "正常" << counters(1, 1, 0, 0, 0, 0)
            << QStringList{"正常", "正常"};
        QTest::newRow("01030409290A282ED9 in three pieces")
            << false << QList<QByteArray>{Answer.left(2), Answer.mid(2, 5), Answer.mid(7)} << "正常"
            << counters(1, 1, 0, 0, 0, 0) << QStringList{"正常", "正常"};
        QTest::newRow("nothing") << false << QList<QByteArray>{}
                                 << "无应答：检查 A/B 接线、波特率、设备地址和供电"
                                 << counters(1, 0, 1, 0, 0, 0) << QStringList{"无应答"};
        QTest::newRow("01030409290A282ED8 wrong CRC")
            << false << QList<QByteArray>{hex("01030409290A282ED8")} << "校验错误：线路干扰、接地或终端电阻"
            << counters(1, 0, 0, 1, 0, 0) << QStringList{"校验错误", "校验错误"};
        QTest::newRow("0103040929 truncated")
            << false << QList<QByteArray>{hex("0103040929")} << "应答不全：线路干扰或波特率不符"
            << counters(1, 0, 0, 0, 0, 1) << QStringList{"应答不全", "应答不全"};
        QTest::newRow("018302C0F1 exception 02")
            << false << QList<QByteArray>{hex("018302C0F1")} << "异常应答 02："
            << counters(1, 0, 0, 0, 1, 0) << QStringList{"异常应答 02", "异常应答 02"};
        QTest::newRow("AA then 01030409290A282ED9 stray byte")
            << false << QList<QByteArray>{hex("AA") + Answer} << "多余字节"
            << counters(1, 0, 0, 0, 0, 1) << QStringList{"多余字节", "多余字节"};
        QTest::newRow("echo then answer, echo not expected")
            << false << QList<QByteArray>{Poll, Answer} << "回显：适配器回显发送的数据，勾选 工具 → 通讯选项 → 去除回显"
            << counters(1, 0, 0, 0, 0, 1) << QStringList{"回显", "回显", "回显"};
        QTest::newRow("echo then answer, 去除回显 on")
            << true << QList<QByteArray>{Poll, Answer} << "回显：适配器回显发送的数据（已去除回显）"
            << counters(1, 1, 0, 0, 0, 0) << QStringList{"回显", "回显", "回显"};
    }
    void pollOutcomeInTheStatusBarAndLog()
    {
        QFETCH(bool, removeEcho);
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QString, outcome);
        QFETCH(QString, counted);
        QFETCH(QStringList, results);
        TrafficFixture f(removeEcho);
        QCOMPARE(f.statusText("trafficCounters"), counters(0, 0, 0, 0, 0, 0));
        f.poll(pieces);
        QTRY_COMPARE_WITH_TIMEOUT(f.statusText("trafficCounters"), counted, Patience);
        QVERIFY2(f.statusText("lastOutcome").startsWith(outcome), qPrintable(f.statusText("lastOutcome")));

        TrafficLogModel &log = f.shell().log();
        log.flush();
        QStringList seen;
        for (int row = 0; row < log.rowCount(); ++row)
            seen << log.row(row).result;
        QCOMPARE(seen, results);
        QCOMPARE(log.row(0).bytes, Poll);
        QCOMPARE(log.row(0).direction, Direction::Sent);
    }

    void responseTimesAppearOnceAnswered()
    {
        TrafficFixture f;
        QCOMPARE(f.statusText("responseTimes"), QStringLiteral("用时 — / — / — ms"));
        f.poll({Answer});
        f.poll({Answer});
        static const QRegularExpression times(QStringLiteral("^用时 \\d+\\.\\d / \\d+\\.\\d / \\d+\\.\\d ms$"));
        QTRY_VERIFY_WITH_TIMEOUT(times.match(f.statusText("responseTimes")).hasMatch(), Patience);
    }

    // A single poll's outcome shows with its answer. A fast loop does not redraw the bar per poll:
    // what closes within a second of the last refresh shows together at the next one.
    void statusBarShowsOnceThenPacesABurst()
    {
        TrafficFixture f;
        f.poll({Answer});
        QCOMPARE(f.statusText("trafficCounters"), counters(1, 1, 0, 0, 0, 0));
        QSet<QString> shown;
        QElapsedTimer burst;
        burst.start();
        for (int i = 0; i < 19; ++i) {
            f.poll({Answer});
            shown << f.statusText("trafficCounters");
        }
        const qint64 refreshesDue = 1 + burst.elapsed() / TrafficStatus::RefreshIntervalMs;
        QVERIFY2(shown.size() <= refreshesDue, qPrintable(QStringList(shown.values()).join(u'|')));
        QTRY_COMPARE_WITH_TIMEOUT(f.statusText("trafficCounters"), counters(20, 20, 0, 0, 0, 0), Patience);
    }

    // In a steady loop the figures change as a transaction closes, never between polls: a timer
    // refreshing them between polls would wake the process once more each second.
    void loopRefreshesRideOnItsPolls()
    {
        TrafficFixture f;
        int refreshes = 0;
        const auto counters = [&f] { return f.statusText("trafficCounters"); };
        const int changedBetween = changesBetweenSteps(
            2600, 50,
            [&] {
                const QString before = counters();
                f.poll({Answer});
                refreshes += counters() != before;
            },
            counters);
        QCOMPARE(changedBetween, 0);
        QVERIFY2(refreshes >= 3, qPrintable(QString::number(refreshes)));
    }

    // The figures are drawn run by run from kept layouts, and look exactly as the label would
    // draw its whole text: same places, same baseline, same spaces.
    void figuresDrawAsTheLabelWould_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("alignment");
        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        const int right = Qt::AlignRight | Qt::AlignVCenter;
        QTest::newRow("counters") << counters(1234, 1230, 3, 1, 0, 0) << left;
        QTest::newRow("times, right") << QStringLiteral("用时 12.3 / 11.8 / 140.2 ms") << right;
        QTest::newRow("no times yet") << QStringLiteral("用时 — / — / — ms") << right;
        QTest::newRow("English") << QStringLiteral("Sent 17 · Normal 16 · No answer 1") << left;
        QTest::newRow("two spaces") << QStringLiteral("Sent  17") << left;
    }

    void figuresDrawAsTheLabelWould()
    {
        QFETCH(QString, text);
        QFETCH(int, alignment);
        QLabel plain;
        FiguresLabel figures;
        for (QLabel *label : {&plain, static_cast<QLabel *>(&figures)}) {
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::Alignment(alignment));
            label->resize(460, 23);
        }
        plain.setText(text);
        figures.setFigures(text);
        const QImage expected = plain.grab().toImage();
        QCOMPARE(figures.grab().toImage(), expected);
        // Drawn again from the kept runs.
        QCOMPARE(figures.grab().toImage(), expected);

        // A week of changing figures keeps a bounded few runs.
        for (int n = 0; n < 200; ++n) {
            figures.setFigures(counters(n, n, 0, 0, 0, 0));
            figures.grab();
        }
        QVERIFY2(figures.keptRuns() <= 64, qPrintable(QString::number(figures.keptRuns())));
    }

    // New figures repaint the runs that changed, and the label then looks as if drawn whole.
    void figuresRepaintWhatChanged_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<bool>("programFont");
        QTest::addColumn<int>("alignment");
        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        const int right = Qt::AlignRight | Qt::AlignVCenter;
        QTest::newRow("one count") << counters(10, 9, 0, 0, 0, 0) << counters(11, 9, 0, 0, 0, 0) << true << false
                                   << left;
        QTest::newRow("a count grows a digit") << counters(9, 9, 0, 0, 0, 0) << counters(10, 9, 0, 0, 0, 0)
                                               << false << false << left;
        QTest::newRow("fewer runs") << QStringLiteral("用时 12.3 / 11.8 / 140.2 ms")
                                    << QStringLiteral("用时 — / — / — ms") << false << false << left;
        QTest::newRow("language") << counters(3, 3, 0, 0, 0, 0)
                                  << QStringLiteral("Sent 3 · Normal 3 · No answer 0") << false << false << left;
        // Its digits have advances of their own: laid out as they come, the runs after a changed
        // count would move by a fraction of a pixel and be painted again.
        QTest::newRow("one count, the program's font")
            << counters(42, 41, 0, 0, 0, 0) << counters(52, 41, 0, 0, 0, 0) << true << true << left;
        QTest::newRow("one time, the program's font, right")
            << QStringLiteral("用时 12.3 / 11.8 / 140.2 ms") << QStringLiteral("用时 12.3 / 17.4 / 140.2 ms")
            << true << true << right;
    }

    void figuresRepaintWhatChanged()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, narrow);
        QFETCH(bool, programFont);
        QFETCH(int, alignment);
        const QFont saved = QApplication::font();
        const auto restoreFont = qScopeGuard([&saved] { QApplication::setFont(saved); });
        if (programFont)
            useProgramFont();
        FiguresLabel figures;
        figures.setAlignment(Qt::Alignment(alignment));
        figures.resize(460, 23);
        figures.setFigures(before);
        figures.show();
        QVERIFY(QTest::qWaitForWindowExposed(&figures));

        PaintedRegion painted;
        figures.installEventFilter(&painted);
        figures.setFigures(after);
        QTRY_VERIFY(!painted.region.isEmpty());
        QCOMPARE(figures.text(), after);
        if (narrow)
            QVERIFY2(painted.region.boundingRect().width() < figures.width() / 8,
                     qPrintable(QString::number(painted.region.boundingRect().width())));

        // What the window shows now against the label drawn whole afresh.
        const QImage shown = shownOnScreen(figures);
        const QImage whole = figures.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.copy(whole.rect()), whole);
    }

    // New figures repaint their own labels only: the bar is not laid out again, and no label moves,
    // however long the figures grow. A bar laid out again repaints itself whole.
    void newFiguresLeaveTheBarInPlace()
    {
        TrafficFixture f;
        f.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
        f.poll({Answer});
        QTRY_COMPARE_WITH_TIMEOUT(f.statusText("trafficCounters"), counters(1, 1, 0, 0, 0, 0), Patience);
        QCoreApplication::processEvents();

        struct LayoutRequests : QObject
        {
            int seen = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                seen += event->type() == QEvent::LayoutRequest;
                return false;
            }
        } requests;
        QStatusBar *bar = f.window().statusBar();
        bar->installEventFilter(&requests);
        const QList<QRect> before{f.label("lastOutcome")->geometry(), f.label("trafficCounters")->geometry(),
                                  f.label("responseTimes")->geometry()};
        const QString timesBefore = f.statusText("responseTimes");

        // A slow answer and a problem change every label's text and length.
        f.click("comDoOnce");
        QTest::qWait(30);
        f.serial.receive(QByteArray::fromHex("018302C0F1"));
        QTRY_COMPARE_WITH_TIMEOUT(f.statusText("trafficCounters"), counters(2, 1, 0, 0, 1, 0), Patience);
        QVERIFY(f.statusText("responseTimes") != timesBefore);
        QCoreApplication::processEvents();

        QCOMPARE(requests.seen, 0);
        const QList<QRect> after{f.label("lastOutcome")->geometry(), f.label("trafficCounters")->geometry(),
                                 f.label("responseTimes")->geometry()};
        QCOMPARE(after, before);
        // The longest times the timeout allows still fit their label.
        QLabel *times = f.label("responseTimes");
        times->setText(trafficuitexts::responseTimes(10000.0, 10000.0, 10000.0));
        QVERIFY(times->fontMetrics().horizontalAdvance(times->text()) <= times->width() - 2 * times->margin());
    }

    // The bars grow the window around the client area, which keeps its size; the window stays fixed.
    void theClientAreaKeepsItsSize()
    {
        TrafficFixture f;
        FakeSerialLink bareSerial;
        RecordingMessages bareMessages;
        QTemporaryDir bareHome;
        MainWindow bare(bareSerial, bareMessages, bareHome.path());
        QCOMPARE(f.window().client()->size(), bare.size());
        QCOMPARE(f.window().minimumSize(), f.window().maximumSize());
        QVERIFY(f.window().height() >= bare.height() + f.window().statusBar()->sizeHint().height());
    }

    void statusLabelsCanBeReadAloud()
    {
        TrafficFixture f;
        for (const char *name : {"lastOutcome", "trafficCounters", "responseTimes"}) {
            QLabel *label = f.label(name);
            QVERIFY2(label, name);
            QVERIFY2(!label->accessibleName().isEmpty(), name);
            QVERIFY2(label->isVisibleTo(&f.window()), name);
        }
    }

    void lineErrorsAreTransactionsToo_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("framing") << int(LineError::Framing) << "串口错误";
        QTest::newRow("write refused") << int(LineError::WriteRefused) << "写串口失败：检查串口是否被其他程序占用";
        QTest::newRow("device lost") << int(LineError::DeviceLost) << "串口设备 %1 已断开：检查 USB 转 RS-485 适配器是否插好";
    }
    void lineErrorsAreTransactionsToo()
    {
        QFETCH(int, error);
        QFETCH(QString, outcome);
        TrafficFixture f;
        f.serial.fail(LineError(error));
        // A device gone names the device the port maps to.
        if (outcome.contains(QLatin1String("%1")))
            outcome = outcome.arg(portDevice(1, f.home()));
        QTRY_COMPARE_WITH_TIMEOUT(f.statusText("lastOutcome"), outcome, Patience);
        QCOMPARE(f.statusText("trafficCounters"), counters(0, 0, 0, 0, 0, 1));
        f.shell().log().flush();
        QCOMPARE(f.shell().log().rowCount(), 1);
        QCOMPARE(f.shell().log().row(0).direction, Direction::None);
    }

    void resetClearsTheCountersOnly()
    {
        TrafficFixture f;
        f.poll({Answer});
        f.poll({});
        QTRY_COMPARE_WITH_TIMEOUT(f.statusText("trafficCounters"), counters(2, 1, 1, 0, 0, 0), Patience);
        const QString outcome = f.statusText("lastOutcome");
        const QString polls = f.text("lblCounter");
        const QString events = f.text("lblErrCounter");
        f.shell().log().flush();
        const int rows = f.shell().log().rowCount();

        f.window().findChild<QToolButton *>("resetCounters")->click();
        QCOMPARE(f.statusText("trafficCounters"), counters(0, 0, 0, 0, 0, 0));
        QCOMPARE(f.statusText("responseTimes"), QStringLiteral("用时 — / — / — ms"));
        QCOMPARE(f.statusText("lastOutcome"), outcome);
        QCOMPARE(f.text("lblCounter"), polls);
        QCOMPARE(f.text("lblErrCounter"), events);
        QCOMPARE(f.shell().log().rowCount(), rows);

        f.poll({Answer});
        QTRY_COMPARE_WITH_TIMEOUT(f.statusText("trafficCounters"), counters(1, 1, 0, 0, 0, 0), Patience);
    }

    // An echoing adapter: without 去除回显 the client area reads the echo as the answer; with it,
    // the values arrive as from an adapter that does not echo.
    void echoRemovalLetsTheClientAreaReadTheAnswer_data()
    {
        QTest::addColumn<bool>("removeEcho");
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("moisture");
        QTest::addColumn<QString>("temperature");
        QTest::newRow("echo and answer in one piece, removal on")
            << true << QList<QByteArray>{Poll + Answer} << "23.45" << "26.00";
        QTest::newRow("echo in pieces, removal on")
            << true << QList<QByteArray>{Poll.left(5), Poll.mid(5) + Answer.left(4), Answer.mid(4)} << "23.45"
            << "26.00";
        QTest::newRow("no echo, removal on") << true << QList<QByteArray>{Answer} << "23.45" << "26.00";
        QTest::newRow("no echo, removal off") << false << QList<QByteArray>{Answer} << "23.45" << "26.00";
    }
    void echoRemovalLetsTheClientAreaReadTheAnswer()
    {
        QFETCH(bool, removeEcho);
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QString, moisture);
        QFETCH(QString, temperature);
        TrafficFixture f(removeEcho);
        QCOMPARE(f.serial.removesEcho(), removeEcho);
        f.poll(pieces);
        QCOMPARE(f.text("txtValue_0"), moisture);
        QCOMPARE(f.text("txtValue_1"), temperature);
        QCOMPARE(f.light(), Light::Connected);
    }

    void echoRemovalFollowsTheOptions()
    {
        TrafficFixture f;
        QVERIFY(!f.serial.removesEcho());
        ToolOptions options = f.shell().options();
        options.removeEcho = true;
        options.answerTimeoutMs = 300;
        f.dialogs.optionsAnswer = options;
        f.shell().optionsAction()->trigger();
        QVERIFY(f.serial.removesEcho());
        QVERIFY(f.shell().monitor().echoExpected());
        QCOMPARE(f.shell().monitor().answerTimeout(), 300);
        f.poll({Poll, Answer});
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("23.45"));
    }

    // 帮助 → 语言 / Language applies at once to what hangs off the bars too.
    void aLanguageChangeReachesTheMenusBarAndLog()
    {
        TrafficFixture f;
        f.shell().logAction()->trigger();
        f.poll({Answer});
        f.shell().log().flush();
        QVERIFY(applyLanguage(Language::English));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCoreApplication::processEvents();
        const QString english[] = {f.shell().recordAction()->text(), f.shell().logAction()->text(),
                                   f.shell().optionsAction()->text(), f.shell().logWindow()->windowTitle(),
                                   f.label("trafficCounters")->text(), f.label("lastOutcome")->accessibleName(),
                                   f.shell().log().index(1, 3).data().toString()};
        QVERIFY(applyLanguage(Language::Chinese));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCoreApplication::processEvents();
        static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
        for (const QString &text : english)
            QVERIFY2(!chinese.match(text).hasMatch(), qPrintable(text));
        QCOMPARE(f.shell().logAction()->text(), QStringLiteral("通讯记录(&L)"));
        QCOMPARE(f.shell().logWindow()->windowTitle(), QStringLiteral("通讯记录"));
        QCOMPARE(f.label("trafficCounters")->text(), counters(1, 1, 0, 0, 0, 0));
        QCOMPARE(f.shell().log().index(1, 3).data().toString(), QStringLiteral("正常"));
    }

    void menuItems()
    {
        TrafficFixture f;
        const QList<QAction *> file = f.window().fileMenu()->actions();
        QVERIFY(file.size() >= 2);
        QCOMPARE(file.last()->objectName(), QStringLiteral("quitAction"));
        // Above 退出; the data recording of the measurement tools may sit between them.
        const int recordAt = file.indexOf(f.shell().recordAction());
        QVERIFY(recordAt >= 0);
        QVERIFY(recordAt < file.size() - 1);
        QCOMPARE(f.shell().recordAction()->text(), QStringLiteral("记录通讯到文件(&R)…"));
        QVERIFY(f.shell().recordAction()->isCheckable());
        QVERIFY(f.window().viewMenu()->actions().contains(f.shell().logAction()));
        QCOMPARE(f.shell().logAction()->text(), QStringLiteral("通讯记录(&L)"));
    }

    void logWindowShowsFiltersCopiesAndSaves()
    {
        TrafficFixture f;
        f.poll({Answer});
        f.poll({});
        f.shell().logAction()->trigger();
        TrafficLogWindow *log = f.shell().logWindow();
        QVERIFY(log);
        QVERIFY(log->isWindow());
        QVERIFY(!log->isModal());
        QVERIFY(log->minimumSize() != log->maximumSize()); // resizable
        QCOMPARE(log->windowTitle(), QStringLiteral("通讯记录"));
        QTableView *table = log->view();
        QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 3, Patience); // poll, answer, poll
        QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("时间"));
        QCOMPARE(table->model()->index(1, 2).data().toString(), QStringLiteral("01 03 04 09 29 0A 28 2E D9"));

        log->findChild<QCheckBox *>("problemsOnly")->click();
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(table->model()->index(0, 3).data().toString(), QStringLiteral("无应答"));
        log->findChild<QCheckBox *>("problemsOnly")->click();
        QCOMPARE(table->model()->rowCount(), 3);

        table->selectRow(1);
        log->findChild<QPushButton *>("copyRows")->click();
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(copied.contains(QStringLiteral("\t收\t01 03 04 09 29 0A 28 2E D9\t正常\t")), qPrintable(copied));
        QVERIFY2(!copied.contains(QStringLiteral("01 03 00 00 00 02 C4 0B")), qPrintable(copied));

        f.dialogs.pathAnswer = QDir(f.home()).filePath("saved.csv");
        log->findChild<QPushButton *>("saveLog")->click();
        const QList<QByteArray> lines = fileBytes(f.dialogs.pathAnswer).split('\n');
        QCOMPARE(lines.size(), 5); // header, three rows, and the end of the last line
        QVERIFY(lines.at(0).startsWith("\xEF\xBB\xBFtime,direction,bytes_hex,"));

        f.dialogs.pathAnswer = QDir(f.home()).filePath("no/such/folder/saved.csv");
        log->findChild<QPushButton *>("saveLog")->click();
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY(f.messages.shown.first().text.contains("saved.csv"));
    }

    // What the cells look like: a problem's rows in dark red, others in the text colour, a selected
    // row on the highlight.
    void logPaintsProblemsAndTheSelection()
    {
        TrafficFixture f;
        f.poll({Answer});
        f.poll({});
        f.shell().logAction()->trigger();
        TrafficLogWindow *log = f.shell().logWindow();
        QVERIFY(QTest::qWaitForWindowExposed(log));
        QTableView *table = log->view();
        QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 3, Patience);
        table->selectRow(0);
        table->clearFocus();
        QCoreApplication::processEvents();
        const QImage image = table->viewport()->grab().toImage();
        const auto rowPixels = [&](int row, const std::function<bool(QColor)> &wanted) {
            const QRect rect = table->visualRect(table->model()->index(row, 0))
                                   .united(table->visualRect(table->model()->index(row, 5)));
            int count = 0;
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    count += wanted(image.pixelColor(x, y));
            return count;
        };
        const auto darkRed = [](QColor c) { return c.red() > 80 && c.green() < 40 && c.blue() < 40; };
        QVERIFY(rowPixels(2, darkRed) > 20);
        QCOMPARE(rowPixels(1, darkRed), 0);
        const QColor highlight = table->palette().color(QPalette::Inactive, QPalette::Highlight);
        const QColor active = table->palette().color(QPalette::Active, QPalette::Highlight);
        const int selected = rowPixels(0, [&](QColor c) { return c == highlight || c == active; });
        QVERIFY2(selected > table->rowHeight(0) * 100, qPrintable(QString::number(selected)));
        QCOMPARE(rowPixels(1, [&](QColor c) { return c == highlight || c == active; }), 0);
    }

    void logWindowFollowsNewRowsUnlessScrolledUp()
    {
        TrafficFixture f;
        f.shell().logAction()->trigger();
        TrafficLogWindow *log = f.shell().logWindow();
        log->resize(700, 300);
        log->show();
        QVERIFY(QTest::qWaitForWindowExposed(log));
        QScrollBar *bar = log->view()->verticalScrollBar();
        for (int i = 0; i < 60; ++i)
            f.poll({Answer});
        f.shell().log().flush();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0 && bar->value() == bar->maximum(), Patience);

        bar->setValue(0);
        QVERIFY(!log->followsNewRows());
        f.poll({Answer});
        f.shell().log().flush();
        QCOMPARE(bar->value(), 0);

        bar->setValue(bar->maximum());
        QVERIFY(log->followsNewRows());
        const int before = bar->maximum();
        f.poll({Answer});
        f.shell().log().flush();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > before && bar->value() == bar->maximum(), Patience);
    }

    void logWindowSaysHowManyRowsWereDropped()
    {
        TrafficFixture f;
        f.shell().logAction()->trigger();
        QLabel *dropped = f.shell().logWindow()->findChild<QLabel *>("droppedRows");
        QVERIFY(dropped->isHidden());
        QList<TrafficRow> rows(TrafficLogModel::DefaultCapacity + 25);
        f.shell().log().append(rows);
        f.shell().log().flush();
        QCOMPARE(f.shell().log().rowCount(), 10000);
        QCOMPARE(dropped->text(), QStringLiteral("较早的 25 行已不在记录中（只保留最近的 10000 行）"));
        QVERIFY(!dropped->isHidden());
    }

    void recordingWritesEveryRowUntilStopped()
    {
        TrafficFixture f;
        const QString path = QDir(f.home()).filePath("traffic.csv");
        f.dialogs.pathAnswer = path;
        QAction *record = f.shell().recordAction();
        record->trigger();
        QVERIFY(record->isChecked());
        QCOMPARE(f.dialogs.suggestedPaths.size(), 1);
        QVERIFY(f.dialogs.suggestedPaths.first().endsWith(".csv"));
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY2(documents.isEmpty() || f.dialogs.suggestedPaths.first().startsWith(documents),
                 qPrintable(f.dialogs.suggestedPaths.first()));

        f.poll({Answer});
        f.poll({});
        // Written as each transaction closes, not at the log's next batch.
        QList<QByteArray> lines = fileBytes(path).split('\n');
        QCOMPARE(lines.size(), 5); // header, poll, answer, poll, and the end of the last line
        QCOMPARE(lines.at(0), QByteArray("\xEF\xBB\xBFtime,direction,bytes_hex,outcome,description,response_ms,hint\r"));
        const QList<QByteArray> answer = lines.at(2).split(',');
        QCOMPARE(answer.value(1), QByteArray("收"));
        QCOMPARE(answer.value(2), QByteArray("01 03 04 09 29 0A 28 2E D9"));
        QCOMPARE(answer.value(3), QByteArray("正常"));
        QVERIFY2(QRegularExpression("^\\d+\\.\\d$").match(QString::fromUtf8(answer.value(5))).hasMatch(),
                 answer.value(5));
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$")
                    .match(QString::fromUtf8(answer.value(0)))
                    .hasMatch());
        QCOMPARE(lines.at(3).split(',').value(3), QByteArray("无应答"));

        record->trigger();
        QVERIFY(!record->isChecked());
        QVERIFY(!f.shell().recorder().isRecording());
        const QByteArray stopped = fileBytes(path);
        f.poll({Answer});
        QCOMPARE(fileBytes(path), stopped);
        QVERIFY(f.messages.shown.isEmpty());
    }

    void cancellingTheFileDialogRecordsNothing()
    {
        TrafficFixture f;
        f.shell().recordAction()->trigger();
        QVERIFY(!f.shell().recordAction()->isChecked());
        QVERIFY(!f.shell().recorder().isRecording());
        QVERIFY(f.messages.shown.isEmpty());
    }

    // The recording stops and says so once; polling goes on.
    void recordingToAFileThatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("/dev/full") << "/dev/full";
        QTest::newRow("missing folder") << "no/such/folder/traffic.csv";
    }
    void recordingToAFileThatCannotBeWritten()
    {
        QFETCH(QString, path);
        if (path.startsWith('/') && !QFile::exists(path))
            QSKIP("no /dev/full here");
        TrafficFixture f;
        f.dialogs.pathAnswer = path.startsWith('/') ? path : QDir(f.home()).filePath(path);
        f.shell().recordAction()->trigger();
        f.poll({Answer});
        f.poll({Answer});
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY2(f.messages.shown.first().text.contains(QFileInfo(path).fileName()),
                 qPrintable(f.messages.shown.first().text));
        QVERIFY(!f.shell().recordAction()->isChecked());
        QVERIFY(!f.shell().recorder().isRecording());
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("23.45"));
        QTRY_COMPARE_WITH_TIMEOUT(f.statusText("trafficCounters"), counters(2, 2, 0, 0, 0, 0), Patience);
    }
};

QTEST_MAIN(TestTraffic)
#include "tst_traffic.moc"
