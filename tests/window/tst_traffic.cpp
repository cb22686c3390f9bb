// The tool window watching its line through the fake link: every poll's outcome in the status bar
// and the traffic log, 清零, the 通讯记录 window, recording to a file (also to one that cannot be
// written) and 去除回显 letting the client area read an echoing adapter's answers.
#include "language.h"
#include "linemonitor.h"
#include "clientarea.h"
#include "portmap.h"
#include "statuslight.h"
#include "mainwindowfixture.h"
#include "trafficlogmodel.h"
#include "trafficlogwindow.h"
#include "trafficrecorder.h"
#include "trafficstatus.h"
#include "trafficuitexts.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// Modbus RTU frames, each ending in its CRC. The poll asks address 1 with function 03 for two
// registers from 0000. The answer carries 4 data bytes: 0929 is 2345 and 0A28 is 2600, shown in
// hundredths as 23.45 and 26.00. The log's first row is compared with the poll, so it must equal
// what the client area sends.
const QByteArray Poll = QByteArray::fromHex("010300000002C40B");
// 23.45 % and 26.00 ℃ from address 1.
const QByteArray Answer = QByteArray::fromHex("01030409290A282ED9");

// How long a test waits for an event; nothing is timed against it.
constexpr int Patience = 5000;

// Builds the exact text of the counters label, so that a test states numbers only. The order is
// sent, normal, no answer, CRC error, exception, other: counters(2, 1, 1, 0, 0, 0) is two polls of
// which one was answered and one was not.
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

// Reads the file as raw bytes, without text mode, so that the byte order mark and the \r of each
// line end stay visible to the comparisons. A file that cannot be opened gives an empty array.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A tool window whose options are set before it starts: a short answer timeout keeps the tests
// that wait for 无应答 quick.
struct TrafficFixture : MainWindowFixture
{
    // The options go into the ini text handed to the base class, so the window already starts with
    // them and no test has to go through the options dialog first. The 50 ms also bound the tests
    // that answer late on purpose: their answer has to come sooner than that.
    explicit TrafficFixture(bool removeEcho = false)
        : MainWindowFixture(QByteArray("[options]\nanswerTimeoutMs=50\nremoveEcho=") +
                            (removeEcho ? "true" : "false") + "\n")
    {
    }

    QLabel *label(const QString &name) { return window().findChild<QLabel *>(name); }
    QString statusText(const QString &name) { return label(name)->text(); }

    // One poll through the client area, answered by the pieces, and waits for its transaction.
    void poll(const QList<QByteArray> &pieces)
    {
        // The spy must exist before the click, or a transaction that closes while the pieces are
        // being delivered would be missed.
        QSignalSpy closed(&shell().monitor(), &LineMonitor::transactionClosed);
        click("comDoOnce");
        for (const QByteArray &piece : pieces)
            serial.receive(piece);
        // Runs the event loop until the monitor has closed the transaction. With an empty list of
        // pieces it is the answer timeout that closes it. A failed check in this helper ends the
        // helper only; the calling test goes on, already marked as failed.
        QTRY_VERIFY_WITH_TIMEOUT(!closed.isEmpty() && !shell().monitor().hasOpenTransaction(), Patience);
        // However the bytes were cut into pieces, one poll has to make one transaction.
        QCOMPARE(closed.count(), 1);
    }
};

} // namespace

// Each test drives a complete window: poll() clicks the button and feeds bytes into the fake line,
// the shell's monitor closes a transaction, and the test then looks at the labels, the log, the
// recorder or the client area. The labels and the log may lag behind the monitor, because they
// collect updates. That is why many tests wait for a label with QTRY_COMPARE_WITH_TIMEOUT and call
// flush() on the log before counting rows.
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
        // Every row of a transaction carries the transaction's result, so the sent poll reads 正常
        // as well once its answer has arrived.
        QTest::newRow("01030409290A282ED9 whole")
            << false << QList<QByteArray>{Answer} << "正常" << counters(1, 1, 0, 0, 0, 0)
            << QStringList{"正常", "正常"};
        // The cuts fall after the function code and before the CRC: 01 03, then 04 09 29 0A 28,
        // then 2E D9. The pieces must be joined into the same single answer row as in the case
        // above.
        QTest::newRow("01030409290A282ED9 in three pieces")
            << false << QList<QByteArray>{Answer.left(2), Answer.mid(2, 5), Answer.mid(7)} << "正常"
            << counters(1, 1, 0, 0, 0, 0) << QStringList{"正常", "正常"};
        // Nothing was received, so the log gets the poll's row alone, and that row carries the
        // result.
        QTest::newRow("nothing") << false << QList<QByteArray>{}
                                 << "无应答：检查 A/B 接线、波特率、设备地址和供电"
                                 << counters(1, 0, 1, 0, 0, 0) << QStringList{"无应答"};
        // The last byte is D8 instead of D9; everything else is the good answer, so only the CRC
        // can give it away.
        QTest::newRow("01030409290A282ED8 wrong CRC")
            << false << QList<QByteArray>{hex("01030409290A282ED8")} << "校验错误：线路干扰、接地或终端电阻"
            << counters(1, 0, 0, 1, 0, 0) << QStringList{"校验错误", "校验错误"};
        // The frame announces 4 data bytes but stops after 2 and has no CRC. This counts under
        // "other", not as a CRC error.
        QTest::newRow("0103040929 truncated")
            << false << QList<QByteArray>{hex("0103040929")} << "应答不全：线路干扰或波特率不符"
            << counters(1, 0, 0, 0, 0, 1) << QStringList{"应答不全", "应答不全"};
        // Function 83 is 03 with the top bit set, the Modbus form of an exception answer, and 02
        // is its code. The CRC is right, so it has a counter of its own.
        QTest::newRow("018302C0F1 exception 02")
            << false << QList<QByteArray>{hex("018302C0F1")} << "异常应答 02："
            << counters(1, 0, 0, 0, 1, 0) << QStringList{"异常应答 02", "异常应答 02"};
        // The good answer after the stray byte does not make the poll normal: it counts once,
        // under "other".
        QTest::newRow("AA then 01030409290A282ED9 stray byte")
            << false << QList<QByteArray>{hex("AA") + Answer} << "多余字节"
            << counters(1, 0, 0, 0, 0, 1) << QStringList{"多余字节", "多余字节"};
        // Echo and answer are logged as separate rows, which makes three with the poll. As the
        // echo was not expected, the transaction counts under "other" and the hint names the
        // option to switch on.
        QTest::newRow("echo then answer, echo not expected")
            << false << QList<QByteArray>{Poll, Answer} << "回显：适配器回显发送的数据，勾选 工具 → 通讯选项 → 去除回显"
            << counters(1, 0, 0, 0, 0, 1) << QStringList{"回显", "回显", "回显"};
        // The same bytes now count as normal, because the echo is taken out before the answer is
        // judged. The outcome and the rows still say 回显, so the operator can see that the adapter
        // echoes.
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
        // Compares the beginning only, since some rows give just the start of the text, such as
        // the exception code without its explanation.
        QVERIFY2(f.statusText("lastOutcome").startsWith(outcome), qPrintable(f.statusText("lastOutcome")));

        TrafficLogModel &log = f.shell().log();
        // Rows wait in the model for its next batch; without the flush rowCount() could miss the
        // newest ones.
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
        // Before the first answer there is nothing to measure, so the label shows dashes and not
        // 0.0, which would look like a measured time.
        QCOMPARE(f.statusText("responseTimes"), QStringLiteral("用时 — / — / — ms"));
        f.poll({Answer});
        f.poll({Answer});
        // The real times differ from run to run, so only the form is checked: three numbers with
        // one decimal each, for the latest, the average and the longest time.
        static const QRegularExpression times(QStringLiteral("^用时 \\d+\\.\\d / \\d+\\.\\d / \\d+\\.\\d ms$"));
        QTRY_VERIFY_WITH_TIMEOUT(times.match(f.statusText("responseTimes")).hasMatch(), Patience);
    }

    // A lone poll's outcome shows with its answer, also a slow loop's after a quiet spell; a fast
    // loop's figures catch up with its last poll.
    void statusBarShowsALonePollAtOnce()
    {
        TrafficFixture f;
        f.poll({Answer});
        // A plain comparison on purpose: for a lone poll the label must be right as soon as poll()
        // returns, without waiting for a refresh.
        QCOMPARE(f.statusText("trafficCounters"), counters(1, 1, 0, 0, 0, 0));
        for (int i = 0; i < 19; ++i)
            f.poll({Answer});
        // These polls follow each other quickly, so the label may lag for a while, but it has to
        // end at 1 + 19 = 20.
        QTRY_COMPARE_WITH_TIMEOUT(f.statusText("trafficCounters"), counters(20, 20, 0, 0, 0, 0), Patience);

        // Lets more than one refresh interval pass without traffic, so that the next poll counts
        // as a lone one again. Without this pause the direct comparison below could meet a label
        // that is still waiting for its refresh.
        QTest::qWait(TrafficStatus::RefreshIntervalMs + 50);
        f.poll({});
        QCOMPARE(f.statusText("trafficCounters"), counters(21, 20, 1, 0, 0, 0));
        QVERIFY2(f.statusText("lastOutcome").startsWith(QStringLiteral("无应答")),
                 qPrintable(f.statusText("lastOutcome")));
    }

    // No label moves, however long the figures grow, and a count's digits take the room of any
    // other's, so that the words after a changing count stay where they were.
    void newFiguresLeaveTheBarInPlace()
    {
        TrafficFixture f;
        f.window().show();
        // The geometry means something only once the window is laid out on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
        f.poll({Answer});
        QTRY_COMPARE_WITH_TIMEOUT(f.statusText("trafficCounters"), counters(1, 1, 0, 0, 0, 0), Patience);
        QCoreApplication::processEvents();
        // Taken after processEvents(), so that a layout still pending from the first poll is not
        // mistaken for a move caused by the second.
        const QList<QRect> before{f.label("lastOutcome")->geometry(), f.label("trafficCounters")->geometry(),
                                  f.label("responseTimes")->geometry()};
        const QString timesBefore = f.statusText("responseTimes");

        // A slow answer and a problem change every label's text and length.
        f.click("comDoOnce");
        // Makes the response time clearly longer than the first one, so that the times text has to
        // change, yet stays below the 50 ms timeout, so that the exception still arrives as an
        // answer.
        QTest::qWait(30);
        f.serial.receive(QByteArray::fromHex("018302C0F1"));
        QTRY_COMPARE_WITH_TIMEOUT(f.statusText("trafficCounters"), counters(2, 1, 0, 0, 1, 0), Patience);
        QVERIFY(f.statusText("responseTimes") != timesBefore);
        QCoreApplication::processEvents();
        const QList<QRect> after{f.label("lastOutcome")->geometry(), f.label("trafficCounters")->geometry(),
                                 f.label("responseTimes")->geometry()};
        QCOMPARE(after, before);
        // The longest times the timeout allows still fit their label.
        QLabel *times = f.label("responseTimes");
        // 10000 ms is the upper limit of the timeout option, so this is the widest text the label
        // has to hold. It is set directly, as waiting for such an answer would take ten seconds.
        times->setText(trafficuitexts::responseTimes(10000.0, 10000.0, 10000.0));
        // The label's margin takes room on both sides, so the text has the width less twice the
        // margin.
        QVERIFY(times->fontMetrics().horizontalAdvance(times->text()) <= times->width() - 2 * times->margin());

        // Comparing each digit with 0 shows that all ten have the same width. In a font where 1 is
        // narrower than 0, going from 10 to 11 would shift the words behind the count.
        for (const char *name : {"trafficCounters", "responseTimes"}) {
            const QFontMetricsF figures(f.label(name)->font());
            for (char digit = '1'; digit <= '9'; ++digit)
                QCOMPARE(figures.horizontalAdvance(QLatin1Char(digit)),
                         figures.horizontalAdvance(QLatin1Char('0')));
        }
    }

    // The bars grow the window around the client area, which keeps its size; the window stays fixed.
    void theClientAreaKeepsItsSize()
    {
        TrafficFixture f;
        // A client area on its own, with its own fakes, gives the reference size. The fakes are
        // declared first so that they outlive it: locals are destroyed in reverse order.
        FakeLineLink bareSerial;
        RecordingMessages bareMessages;
        QTemporaryDir bareHome;
        ClientArea bare(bareSerial, bareMessages, bareHome.path());
        QCOMPARE(f.window().client()->size(), bare.size());
        // Equal minimum and maximum sizes are what makes the window fixed.
        QCOMPARE(f.window().minimumSize(), f.window().maximumSize());
        QVERIFY(f.window().height() >= bare.height() + f.window().statusBar()->sizeHint().height());
    }

    // A screen reader reaches the outcome with its hint, every counter and the times, each with
    // what its label is for: the live text and the purpose, in the accessible name and description.
    void statusFiguresCanBeReadAloud_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("heard"); // patterns, each found in the name or description
        QTest::newRow("lastOutcome") << "lastOutcome"
                                     << QStringList{"无应答：检查 A/B 接线、波特率、设备地址和供电",
                                                    "最后一次通讯的结果"};
        // Each count is a pattern of its own, so the test does not depend on the order or the
        // separators in which they are read.
        QTest::newRow("trafficCounters")
            << "trafficCounters"
            << QStringList{"发送 2", "正常 1", "无应答 1", "校验错误 0", "异常 0", "其他 0", "通讯计数"};
        QTest::newRow("responseTimes")
            << "responseTimes"
            << QStringList{"用时 \\d+\\.\\d / \\d+\\.\\d / \\d+\\.\\d ms", "应答用时：最近、平均、最大"};
    }
    void statusFiguresCanBeReadAloud()
    {
        QFETCH(QString, label);
        QFETCH(QStringList, heard);
        TrafficFixture f;
        f.poll({Answer});
        // The unanswered poll comes last, so the outcome label holds the hint about the wiring
        // while the times still come from the answered one.
        f.poll({});
        QTRY_COMPARE_WITH_TIMEOUT(f.statusText("trafficCounters"), counters(2, 1, 1, 0, 0, 0), Patience);

        QLabel *shown = f.label(label);
        // isVisibleTo() asks whether the label would show if the window did, so the window need
        // not be on the screen.
        QVERIFY(shown->isVisibleTo(&f.window()));
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(shown);
        QVERIFY(reader);
        // Name and description are joined, so a pattern may be met by either. The line break keeps
        // a match from starting in one and ending in the other.
        const QString spoken =
            reader->text(QAccessible::Name) + u'\n' + reader->text(QAccessible::Description);
        for (const QString &pattern : heard)
            QVERIFY2(QRegularExpression(pattern).match(spoken).hasMatch(),
                     qPrintable(pattern + u'|' + spoken));
    }

    void lineErrorsAreTransactionsToo_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("outcome");
        // The error is stored as an int because a test column needs a registered type; the test
        // casts it back to LineError.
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
        // No poll was made, so the error alone has to close a transaction: sent stays 0 and
        // "other" becomes 1.
        QTRY_COMPARE_WITH_TIMEOUT(f.statusText("lastOutcome"), outcome, Patience);
        QCOMPARE(f.statusText("trafficCounters"), counters(0, 0, 0, 0, 0, 1));
        f.shell().log().flush();
        QCOMPARE(f.shell().log().rowCount(), 1);
        // An error is neither sent nor received, so its single row has no direction.
        QCOMPARE(f.shell().log().row(0).direction, Direction::None);
    }

    void resetClearsTheCountersOnly()
    {
        TrafficFixture f;
        f.poll({Answer});
        f.poll({});
        QTRY_COMPARE_WITH_TIMEOUT(f.statusText("trafficCounters"), counters(2, 1, 1, 0, 0, 0), Patience);
        // What the reset must leave alone is noted beforehand: the last outcome, the client area's
        // own two counters and the rows of the log.
        const QString outcome = f.statusText("lastOutcome");
        const QString polls = f.text("lblCounter");
        const QString events = f.text("lblErrCounter");
        f.shell().log().flush();
        const int rows = f.shell().log().rowCount();

        f.window().findChild<QToolButton *>("resetCounters")->click();
        // The zeros must be there right after the click, without waiting for a refresh.
        QCOMPARE(f.statusText("trafficCounters"), counters(0, 0, 0, 0, 0, 0));
        QCOMPARE(f.statusText("responseTimes"), QStringLiteral("用时 — / — / — ms"));
        QCOMPARE(f.statusText("lastOutcome"), outcome);
        QCOMPARE(f.text("lblCounter"), polls);
        QCOMPARE(f.text("lblErrCounter"), events);
        QCOMPARE(f.shell().log().rowCount(), rows);

        // Counting starts again at 1 and not at 3, so the totals themselves were cleared and not
        // just the label.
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
        // The cuts fall inside both frames: 5 bytes of the echo, then its last 3 together with 4
        // of the answer, then the remaining 5. The removal has to hold back a partial echo and
        // pass on what follows it within the same piece.
        QTest::newRow("echo in pieces, removal on")
            << true << QList<QByteArray>{Poll.left(5), Poll.mid(5) + Answer.left(4), Answer.mid(4)} << "23.45"
            << "26.00";
        // With removal on, an adapter that does not echo must lose nothing, although the answer
        // starts with the same 01 03 as the poll.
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
        QCOMPARE(f.shell().options().removeEcho, removeEcho);
        f.poll(pieces);
        QCOMPARE(f.text("txtValue_0"), moisture);
        QCOMPARE(f.text("txtValue_1"), temperature);
        QCOMPARE(f.light(), Light::Connected);
    }

    void echoRemovalFollowsTheOptions()
    {
        TrafficFixture f;
        // Off: the echo is read as the answer, which is no measurement.
        f.poll({Poll, Answer});
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("0"));
        // Starts from the options in force, so that only the two fields set here change.
        ToolOptions options = f.shell().options();
        options.removeEcho = true;
        options.answerTimeoutMs = 300;
        f.dialogs.optionsAnswer = options;
        f.shell().optionsAction()->trigger();
        // The running monitor has to take the new options over at once. The same bytes that gave
        // no measurement above then give 23.45 in the same window.
        QVERIFY(f.shell().monitor().echoExpected());
        QCOMPARE(f.shell().monitor().answerTimeout(), 300);
        f.poll({Poll, Answer});
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("23.45"));
    }

    // 帮助 → 语言 / Language applies at once to what hangs off the bars too.
    void aLanguageChangeReachesTheMenusBarAndLog()
    {
        TrafficFixture f;
        // The log window is opened first, so that it already exists when the language changes and
        // has to translate itself.
        f.shell().logAction()->trigger();
        f.poll({Answer});
        f.shell().log().flush();
        QVERIFY(applyLanguage(Language::English));
        // Delivers the queued LanguageChange events to all receivers; the texts are read only
        // after that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCoreApplication::processEvents();
        // All English texts are collected before any is checked, because a failed check leaves the
        // test at once. The language is back to Chinese by then, so the tests that follow are not
        // affected.
        const QString english[] = {f.shell().recordAction()->text(), f.shell().logAction()->text(),
                                   f.shell().optionsAction()->text(), f.shell().logWindow()->windowTitle(),
                                   f.label("trafficCounters")->text(), f.label("lastOutcome")->accessibleDescription(),
                                   f.shell().log().index(1, 3).data().toString()};
        QVERIFY(applyLanguage(Language::Chinese));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCoreApplication::processEvents();
        // The basic block of Chinese characters; a single one left in a text means that it was not
        // translated.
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
        // indexOf() gives -1 for a missing action, which the comparison on the next line alone
        // would let through.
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
        // Both polls are made before the log window is first opened, so the log must have been
        // collecting without it.
        f.poll({Answer});
        f.poll({});
        f.shell().logAction()->trigger();
        TrafficLogWindow *log = f.shell().logWindow();
        QVERIFY(log);
        QVERIFY(log->isWindow());
        QVERIFY(!log->isModal());
        QVERIFY(log->minimumSize() != log->maximumSize()); // resizable
        QCOMPARE(log->windowTitle(), QStringLiteral("通讯记录"));
        QTableView *table = log->findChild<QTableView *>("trafficTable");
        QVERIFY(table);
        QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 3, Patience); // poll, answer, poll
        QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("时间"));
        QCOMPARE(table->model()->index(1, 2).data().toString(), QStringLiteral("01 03 04 09 29 0A 28 2E D9"));

        // Only the unanswered poll is a problem, which leaves one of the three rows. The second
        // click must bring the other two back.
        log->findChild<QCheckBox *>("problemsOnly")->click();
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(table->model()->index(0, 3).data().toString(), QStringLiteral("无应答"));
        log->findChild<QCheckBox *>("problemsOnly")->click();
        QCOMPARE(table->model()->rowCount(), 3);

        // Row 1 is the received answer. The copied text has to hold it with tabs between the
        // columns, and not the poll in row 0, which was not selected.
        table->selectRow(1);
        log->findChild<QPushButton *>("copyRows")->click();
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(copied.contains(QStringLiteral("\t收\t01 03 04 09 29 0A 28 2E D9\t正常\t")), qPrintable(copied));
        QVERIFY2(!copied.contains(QStringLiteral("01 03 00 00 00 02 C4 0B")), qPrintable(copied));

        f.dialogs.pathAnswer = QDir(f.home()).filePath("saved.csv");
        log->findChild<QPushButton *>("saveLog")->click();
        const QList<QByteArray> lines = fileBytes(f.dialogs.pathAnswer).split('\n');
        QCOMPARE(lines.size(), 5); // header, three rows, and the end of the last line
        // The file begins with the UTF-8 byte order mark, by which spreadsheet programs recognise
        // the encoding of the Chinese text.
        QVERIFY(lines.at(0).startsWith("\xEF\xBB\xBFtime,direction,bytes_hex,"));

        // The folder does not exist, so saving fails. The count of one message also shows that the
        // successful save before it was silent.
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
        // Gives the three rows compared below: 0 is the answered poll, which gets selected, 1 its
        // answer, drawn plainly, and 2 the unanswered poll, drawn as a problem.
        f.poll({});
        f.shell().logAction()->trigger();
        TrafficLogWindow *log = f.shell().logWindow();
        QVERIFY(QTest::qWaitForWindowExposed(log));
        QTableView *table = log->findChild<QTableView *>("trafficTable");
        QVERIFY(table);
        QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 3, Patience);
        table->selectRow(0);
        table->clearFocus();
        QCoreApplication::processEvents();
        const QImage image = table->viewport()->grab().toImage();
        // Counts the pixels of one row that satisfy the given test. The rectangle spans columns 0
        // to 5. visualRect() gives viewport coordinates and the image is a grab of the viewport,
        // so the rectangle indexes the image directly.
        const auto rowPixels = [&](int row, const std::function<bool(QColor)> &wanted) {
            const QRect rect = table->visualRect(table->model()->index(row, 0))
                                   .united(table->visualRect(table->model()->index(row, 5)));
            int count = 0;
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    count += wanted(image.pixelColor(x, y));
            return count;
        };
        // Strong red with little green and blue, so black text, white background and grey edges do
        // not count. Smoothed glyph edges are too pale as well, hence the low threshold of 20
        // pixels.
        const auto darkRed = [](QColor c) { return c.red() > 80 && c.green() < 40 && c.blue() < 40; };
        QVERIFY(rowPixels(2, darkRed) > 20);
        QCOMPARE(rowPixels(1, darkRed), 0);
        // The highlight colour depends on whether the window is active, which a test cannot rely
        // on, so either colour is accepted.
        const QColor highlight = table->palette().color(QPalette::Inactive, QPalette::Highlight);
        const QColor active = table->palette().color(QPalette::Active, QPalette::Highlight);
        const int selected = rowPixels(0, [&](QColor c) { return c == highlight || c == active; });
        // Asks for an area instead of single pixels: the row height times 100 equals a filled
        // strip 100 pixels wide, which a frame around a cell would not reach.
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
        QScrollBar *bar = log->findChild<QTableView *>("trafficTable")->verticalScrollBar();
        // 60 answered polls give 120 rows, far more than fit into a window 300 pixels high, so
        // there is something to scroll.
        for (int i = 0; i < 60; ++i)
            f.poll({Answer});
        f.shell().log().flush();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0 && bar->value() == bar->maximum(), Patience);

        // Stands for an operator reading older rows: new ones must not pull the view away.
        bar->setValue(0);
        f.poll({Answer});
        f.shell().log().flush();
        QCOMPARE(bar->value(), 0);

        bar->setValue(bar->maximum());
        // Remembered so that the check can demand both: the range has grown by the new rows, and
        // the view has moved with it to the new end.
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
        // isHidden() tells whether the label itself was hidden, whatever the state of its window,
        // whereas isVisible() would also be false in a window that is not shown.
        QVERIFY(dropped->isHidden());
        // Default rows are enough, as only their number matters: 10025 rows with room for 10000
        // leave 25 dropped, the number the label must give.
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
        // The suggestion should lie in the documents folder. The location is empty on a system
        // that has none, and then the folder is not checked.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY2(documents.isEmpty() || f.dialogs.suggestedPaths.first().startsWith(documents),
                 qPrintable(f.dialogs.suggestedPaths.first()));

        f.poll({Answer});
        f.poll({});
        // Written as each transaction closes, not at the log's next batch.
        QList<QByteArray> lines = fileBytes(path).split('\n');
        QCOMPARE(lines.size(), 5); // header, poll, answer, poll, and the end of the last line
        // The lines end in \r\n, so splitting at \n leaves the \r at the end of each line.
        QCOMPARE(lines.at(0), QByteArray("\xEF\xBB\xBFtime,direction,bytes_hex,outcome,description,response_ms,hint\r"));
        // Splitting at commas fits as long as no field up to the response time contains one.
        // value() gives an empty field for a line that is too short, so the comparison fails
        // instead of reading past the end.
        const QList<QByteArray> answer = lines.at(2).split(',');
        QCOMPARE(answer.value(1), QByteArray("收"));
        QCOMPARE(answer.value(2), QByteArray("01 03 04 09 29 0A 28 2E D9"));
        QCOMPARE(answer.value(3), QByteArray("正常"));
        QVERIFY2(QRegularExpression("^\\d+\\.\\d$").match(QString::fromUtf8(answer.value(5))).hasMatch(),
                 answer.value(5));
        // Local time with milliseconds and the offset from UTC, so that the times stay unambiguous
        // when the file is read elsewhere.
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$")
                    .match(QString::fromUtf8(answer.value(0)))
                    .hasMatch());
        QCOMPARE(lines.at(3).split(',').value(3), QByteArray("无应答"));

        record->trigger();
        QVERIFY(!record->isChecked());
        QVERIFY(!f.shell().recorder().isRecording());
        // The file as it was when recording stopped. One more poll must leave it byte for byte the
        // same.
        const QByteArray stopped = fileBytes(path);
        f.poll({Answer});
        QCOMPARE(fileBytes(path), stopped);
        QVERIFY(f.messages.shown.isEmpty());
    }

    void cancellingTheFileDialogRecordsNothing()
    {
        TrafficFixture f;
        // No pathAnswer is set, which the fake dialog treats as cancelled. The action is checkable
        // and the click has already ticked it, so the shell has to take the tick back.
        f.shell().recordAction()->trigger();
        QVERIFY(!f.shell().recordAction()->isChecked());
        QVERIFY(!f.shell().recorder().isRecording());
        QVERIFY(f.messages.shown.isEmpty());
    }

    // The recording stops and says so once; polling goes on.
    void recordingToAFileThatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("path");
        // On Linux this device can be opened, but writing to it fails as on a full disk, so the
        // error comes only with the data. The missing folder in the next row already fails at
        // opening.
        QTest::newRow("/dev/full") << "/dev/full";
        QTest::newRow("missing folder") << "no/such/folder/traffic.csv";
    }
    void recordingToAFileThatCannotBeWritten()
    {
        QFETCH(QString, path);
        if (path.startsWith('/') && !QFile::exists(path))
            QSKIP("no /dev/full here");
        TrafficFixture f;
        // The absolute path is used as it stands; the relative one is placed in the test's own
        // home folder, where its folders do not exist.
        f.dialogs.pathAnswer = path.startsWith('/') ? path : QDir(f.home()).filePath(path);
        f.shell().recordAction()->trigger();
        f.poll({Answer});
        f.poll({Answer});
        // Two polls follow the start, so a recorder that kept trying would report the failure
        // again.
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY2(f.messages.shown.first().text.contains(QFileInfo(path).fileName()),
                 qPrintable(f.messages.shown.first().text));
        QVERIFY(!f.shell().recordAction()->isChecked());
        QVERIFY(!f.shell().recorder().isRecording());
        // The failed recording must not disturb the line: the value still arrives and both polls
        // count as normal.
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("23.45"));
        QTRY_COMPARE_WITH_TIMEOUT(f.statusText("trafficCounters"), counters(2, 2, 0, 0, 0, 0), Patience);
    }
};

// Supplies a main() with a QApplication, which the widgets need. The include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestTraffic)
#include "tst_traffic.moc"
