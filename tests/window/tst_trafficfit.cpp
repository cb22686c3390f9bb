// The line monitor's texts whole where the operator reads them, in both languages: the status bar's
// last outcome with its hint, and the traffic log window at the size it opens at, every column in
// view and every 说明 whole.
#include "language.h"
#include "languageswitch.h"
#include "linemonitor.h"
#include "mainwindowfixture.h"
#include "trafficlogmodel.h"
#include "trafficlogwindow.h"
#include "trafficstatus.h"
#include "traffictexts.h"
#include "trafficuitexts.h"

#include "fonts.h"

#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

// Milliseconds a wait for a closed transaction may last: a hundred times the 50 ms answer timeout
// the fixture sets, so a slow machine does not fail a row. The wait ends as soon as its condition
// holds, so a passing row does not pay for the length.
constexpr int Patience = 5000;

// Answers to a poll of two registers at address 1, as the line may bring them.
struct AnswerRow
{
    // Becomes the first part of the test row's tag, so it has to differ from the other answers and
    // from the fault names in statusHintWhole_data.
    const char *name;
    // Hex text, each entry handed over in a receive call of its own, in order. A null entry is
    // skipped; with both null nothing arrives, and the transaction has to close without an answer.
    const char *pieces[2];
};
// clang-format off
constexpr AnswerRow Answers[] = {
    {"whole answer", {"01030409290A282ED9", nullptr}},
    {"no answer", {nullptr, nullptr}},
    {"short answer", {"0103040929", nullptr}},
    {"exception 02", {"018302C0F1", nullptr}},
    {"stray byte", {"AA01030409290A282ED9", nullptr}},
    {"echo", {"010300000002C40B", "01030409290A282ED9"}},
};
// clang-format on

struct TrafficFitFixture : MainWindowFixture
{
    // The short answer timeout lets rows that receive nothing, or too little, close well within
    // Patience.
    TrafficFitFixture() : MainWindowFixture("[options]\nanswerTimeoutMs=50\nremoveEcho=false\n") {}

    // The first transaction of a window shows in its status bar at once.
    void poll(const AnswerRow &answer)
    {
        // The spy has to exist before the click, or a close signalled early would be missed. It
        // counts only from here on, which lets one window be polled several times in a row.
        QSignalSpy closed(&shell().monitor(), &LineMonitor::transactionClosed);
        click("comDoOnce");
        for (const char *piece : answer.pieces)
            if (piece)
                serial.receive(QByteArray::fromHex(piece));
        // Runs the event loop until the close is signalled. A timeout records the failure and
        // returns from poll only; the calling test goes on to its next line.
        QTRY_VERIFY_WITH_TIMEOUT(!closed.isEmpty(), Patience);
    }
};

} // namespace

class TestTrafficFit : public QObject
{
    Q_OBJECT
private slots:
    // Text widths depend on the font, so it is set once, before the first window is made.
    void initTestCase() { useProgramFont(); }
    // Runs after every row, passed or failed, so that the language one row chose does not carry
    // over into the next.
    void cleanup() { switchTo(Language::Chinese); }

    // A poll's answer, or a fault of the line; -1 where the row has none.
    void statusHintWhole_data()
    {
        // Enum values travel through the table as int and are cast back in the test; QFETCH there
        // has to name the same columns with the same type.
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("lineError");
        const std::pair<LineError, const char *> faults[] = {
            {LineError::Framing, "framing error"},
            {LineError::WriteRefused, "write refused"},
            {LineError::DeviceLost, "device lost"},
        };
        for (const LanguageRow &language : Languages) {
            const QString in = u'/' + QString::fromUtf8(language.name);
            for (int i = 0; i < int(std::size(Answers)); ++i)
                QTest::newRow(qPrintable(QLatin1String(Answers[i].name) + in))
                    << int(language.language) << i << -1;
            for (const auto &[fault, name] : faults)
                QTest::newRow(qPrintable(QLatin1String(name) + in))
                    << int(language.language) << -1 << int(fault);
        }
    }
    void statusHintWhole()
    {
        QFETCH(int, language);
        QFETCH(int, answer);
        QFETCH(int, lineError);
        // The language is chosen before the fixture builds the window, so its texts and layout
        // start out in that language.
        switchTo(Language(language));
        TrafficFitFixture f;
        // The label's rectangle means something only once the window is shown and laid out.
        f.window().show();
        if (answer >= 0) {
            f.poll(Answers[answer]);
        } else {
            // A fault is raised with no poll before it, and it too is expected to signal a closed
            // transaction. The spy comes first in case fail signals at once.
            QSignalSpy closed(&f.shell().monitor(), &LineMonitor::transactionClosed);
            f.serial.fail(LineError(lineError));
            QTRY_VERIFY_WITH_TIMEOUT(!closed.isEmpty(), Patience);
        }
        auto *outcome = f.window().findChild<QLabel *>(QStringLiteral("lastOutcome"));
        QVERIFY(outcome);
        // An empty text is 0 px wide and would pass the width check below without showing
        // anything.
        QVERIFY(!outcome->text().isEmpty());
        const int needed = outcome->fontMetrics().horizontalAdvance(outcome->text());
        QVERIFY2(needed <= outcome->contentsRect().width(),
                 qPrintable(QStringLiteral("\"%1\": %2 px in %3")
                                .arg(outcome->text())
                                .arg(needed)
                                .arg(outcome->contentsRect().width())));
        QVERIFY(outcome->contentsRect().height() >= outcome->fontMetrics().height());
    }

    // Every outcome the status bar can name, with its hint, in the room the bar gives it.
    void everyOutcomeFitsTheStatusBar_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("outcome"); // -1: a line fault
        QTest::addColumn<int>("detail");  // the exception code, or the line fault
        using modbus::Outcome;
        for (const LanguageRow &language : Languages) {
            const QString in = u'/' + QString::fromUtf8(language.name);
            // Walks the enum by number, so the values from Normal to Late have to stay without
            // gaps; an outcome added after Late gets no row until this bound moves.
            for (int outcome = int(Outcome::Normal); outcome <= int(Outcome::Late); ++outcome) {
                // Only an exception gets several details, five codes and so five rows per
                // language; any other outcome gets one row with detail 0.
                const QList<int> codes =
                    Outcome(outcome) == Outcome::Exception ? QList<int>{1, 2, 3, 4, 0x0B} : QList<int>{0};
                for (int code : codes)
                    QTest::newRow(
                        qPrintable(QStringLiteral("outcome %1 code %2").arg(outcome).arg(code) + in))
                        << int(language.language) << outcome << code;
            }
            for (int fault = int(LineFault::WriteFailed); fault <= int(LineFault::Reopened); ++fault)
                QTest::newRow(qPrintable(QStringLiteral("line fault %1").arg(fault) + in))
                    << int(language.language) << -1 << fault;
        }
    }
    // Composes each text and measures it against the label's room without setting it, so no
    // outcome has to be provoked on the line.
    void everyOutcomeFitsTheStatusBar()
    {
        QFETCH(int, language);
        QFETCH(int, outcome);
        QFETCH(int, detail);
        switchTo(Language(language));
        TrafficFitFixture f;
        f.window().show();
        auto *label = f.window().findChild<QLabel *>(QStringLiteral("lastOutcome"));
        QVERIFY(label);
        const QString text =
            outcome >= 0
                ? trafficuitexts::lastOutcome(traffictexts::outcomeName(modbus::Outcome(outcome), detail),
                                              traffictexts::outcomeHint(modbus::Outcome(outcome), detail))
                : trafficuitexts::lastOutcome(traffictexts::lineErrorName(LineFault(detail)),
                                              traffictexts::lineErrorHint(LineFault(detail)));
        const int needed = label->fontMetrics().horizontalAdvance(text);
        QVERIFY2(needed <= label->contentsRect().width(),
                 qPrintable(QStringLiteral("\"%1\": %2 px in %3")
                                .arg(text)
                                .arg(needed)
                                .arg(label->contentsRect().width())));
    }

    void logWindowOpensWhole_data()
    {
        QTest::addColumn<int>("language");
        for (const LanguageRow &language : Languages)
            QTest::newRow(language.name) << int(language.language);
    }
    // Fills one window's log with every answer and a write, then measures from the outside in: the
    // window on the screen, the columns in the table, the texts in their cells.
    void logWindowOpensWhole()
    {
        QFETCH(int, language);
        switchTo(Language(language));
        TrafficFitFixture f;
        f.window().show();
        for (const AnswerRow &answer : Answers)
            f.poll(answer);
        // A register write, answered by its echo as a sensor does: the longest descriptions.
        f.type(QStringLiteral("txtsetValue_4"), QStringLiteral("10000"));
        f.click("cmdSet_4");
        // One frame per poll and one for the write, 6 + 1 = 7. This also makes sure that last()
        // below is the write's own frame, which is sent back as its echo.
        QCOMPARE(f.serial.written.size(), int(std::size(Answers)) + 1);
        f.serial.receive(f.serial.written.last());
        QTRY_VERIFY_WITH_TIMEOUT(!f.shell().monitor().hasOpenTransaction(), Patience);
        f.shell().showLog();
        TrafficLogWindow *log = f.shell().logWindow();
        // The frame and column sizes are read only after the window system has really shown the
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(log));
        f.shell().log().flush();
        QCoreApplication::processEvents();

        // The available area leaves out task bars and the like, while frameGeometry counts the
        // title bar and borders in.
        const QRect screen = log->screen()->availableGeometry();
        QVERIFY2(screen.contains(log->frameGeometry()),
                 qPrintable(QStringLiteral("window %1,%2 %3x%4 on a screen of %5x%6")
                                .arg(log->frameGeometry().x())
                                .arg(log->frameGeometry().y())
                                .arg(log->frameGeometry().width())
                                .arg(log->frameGeometry().height())
                                .arg(screen.width())
                                .arg(screen.height())));
        auto *table = log->findChild<QTableView *>(QStringLiteral("trafficTable"));
        QVERIFY(table);
        const QHeaderView *header = table->horizontalHeader();
        const int room = table->viewport()->width();
        // Every column in view, or, where the screen is too narrow for them, the window as wide as
        // the screen and the columns scrolled to the first.
        const bool screenWide = log->frameGeometry().width() >= screen.width() - 1;
        // A frame 1279 px wide on a 1280 px screen already counts as screen-wide, and then only
        // column 0 is checked.
        for (int column = 0; column < (screenWide ? 1 : header->count()); ++column) {
            // Negative when the table is scrolled past the column's start. A column at 300 that is
            // 120 wide needs a viewport of at least 420.
            const int left = header->sectionViewportPosition(column);
            const QString title = traffictexts::columnTitle(traffictexts::Column(column));
            QVERIFY2(left >= 0 && left + header->sectionSize(column) <= room,
                     qPrintable(QStringLiteral("%1 at %2-%3 in %4")
                                    .arg(title)
                                    .arg(left)
                                    .arg(left + header->sectionSize(column))
                                    .arg(room)));
        }
        // Every text of a cell whole within its column, margins aside.
        const QFontMetrics metrics = table->fontMetrics();
        // Qt's item views keep the style's focus margin plus one pixel free on each side of a
        // text: a style margin of 2 gives 2 * (2 + 1) = 6 px.
        const int margin =
            2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
        QAbstractItemModel *rows = table->model();
        // Without rows the loops below would check nothing and pass.
        QVERIFY(rows->rowCount() >= int(std::size(Answers)));
        for (int row = 0; row < rows->rowCount(); ++row) {
            for (int column = 0; column < rows->columnCount(); ++column) {
                const QString text = rows->index(row, column).data().toString();
                const int needed = metrics.horizontalAdvance(text) + margin;
                QVERIFY2(needed <= header->sectionSize(column),
                         qPrintable(QStringLiteral("row %1, %2: \"%3\" %4 px in %5")
                                        .arg(row)
                                        .arg(traffictexts::columnTitle(traffictexts::Column(column)), text)
                                        .arg(needed)
                                        .arg(header->sectionSize(column))));
            }
        }
    }
};

QTEST_MAIN(TestTrafficFit)
#include "tst_trafficfit.moc"
