// The measurement tools over the fake line: the panel's signal and the rows the recording writes
// for literal answers, the menu items where operators look for them, and the trend window's
// following, zooming, coalesced redraws and thinning.
#include "fonts.h"
#include "measurementtools.h"
#include "observationpanel.h"
#include "painting.h"
#include "referencecrc.h"
#include "steadystream.h"
#include "toolwindow.h"
#include "trendchartview.h"
#include "trendgrid.h"
#include "trendseries.h"
#include "trendwindow.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QFile>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QValueAxis>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

class ChosenPath : public SaveDialog
{
public:
    QString path;
    int asked = 0;
    QString chooseSaveFile(QWidget *, const QString &, const QString &, const QString &) override
    {
        ++asked;
        return path;
    }
};

// Data rows of a CSV file (header and mark skipped), fields split.
QList<QStringList> csvRows(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> rows;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (!line.isEmpty())
            rows << QString::fromUtf8(line).split(u',');
    }
    return rows;
}

constexpr qint64 T0 = 1'700'000'000'000; // ms since the epoch: 2023-11-14

// The trend window over a test's series, with a save dialog and messages of its own.
struct TrendSeams
{
    ChosenPath dialog;
    RecordingMessages messages;
};
class TestTrendWindow : private TrendSeams, public TrendWindow
{
public:
    explicit TestTrendWindow(TrendSeries &series) : TrendWindow(series, dialog, messages) {}
};

void fillSeries(TrendSeries &series, int count, qint64 stepMs)
{
    for (int i = 0; i < count; ++i)
        series.append(T0 + i * stepMs, float(20 + i % 50), float(10 + (i % 7)));
}

} // namespace

class TestMeasurementTools : public QObject
{
    Q_OBJECT
private slots:
    // Rows named by the answer that came back; the address column is the poll's, and registers
    // and values are the answer's words and the boxes' texts.
    void recordedRows_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("fields"); // address, moisture, temperature, registers
        QTest::newRow("0103040d80ff063885") << "0"
                                            << "2" << QByteArray::fromHex("0103040d80ff063885")
                                            << QStringList{"1", "34.56", "-02.50", "0D80 FF06"};
        QTest::newRow("one word 0103020929: temperature box keeps its 0")
            << "0"
            << "1" << withReferenceCrc(QByteArray::fromHex("0103020929"))
            << QStringList{"1", "23.45", "0", "0929"};
        QTest::newRow("start 1, four words: scale and pressure too")
            << "1"
            << "4" << withReferenceCrc(QByteArray::fromHex("0103080001000200030004"))
            << QStringList{"1", "00.01", "00.02", "0001 0002 0003 0004"};
    }
    void recordedRows()
    {
        QFETCH(QString, start);
        QFETCH(QString, count);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, fields);

        WindowFixture f;
        ChosenPath dialog;
        QTemporaryDir dir;
        dialog.path = dir.filePath(QStringLiteral("r.csv"));
        MeasurementTools tools(f.window(), f.serial, f.messages, nullptr, &dialog);
        tools.recordAction()->trigger();
        QVERIFY(tools.isRecording());
        QSignalSpy shown(f.window().observationPanel(), &ObservationPanel::measurementShown);

        f.type("txtStartID", start);
        f.type("txtDataLength", count);
        f.click("comDoOnce");
        // The box changes after the poll went out: the row keeps the poll's address.
        f.type("txtStationID", "9");
        f.serial.receive(answer.left(3));
        f.serial.receive(answer.mid(3));
        QCOMPARE(shown.size(), 1);
        tools.recordAction()->trigger();

        const QList<QStringList> rows = csvRows(dialog.path);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].mid(1), fields);
        QCOMPARE(rows[0][2], f.text("txtValue_0"));
        QCOMPARE(rows[0][3], f.text("txtValue_1"));

        // The trend plots the same values; a box the answer left alone is no point.
        QCOMPARE(tools.trendSeries().size(), 1);
        const TrendPoint point = tools.trendSeries().at(0);
        QCOMPARE(point.moisture, fields[1].toFloat());
        if (count == QLatin1String("1"))
            QVERIFY(std::isnan(point.temperature));
        else
            QCOMPARE(point.temperature, fields[2].toFloat());
    }

    // An answer that fills no box (too short) is not shown, so it is neither recorded nor plotted.
    void shortAnswerIsNoRow()
    {
        WindowFixture f;
        ChosenPath dialog;
        MeasurementTools tools(f.window(), f.serial, f.messages, nullptr, &dialog);
        QSignalSpy shown(f.window().observationPanel(), &ObservationPanel::measurementShown);
        f.type("txtDataLength", "1");
        f.click("comDoOnce");
        f.serial.receive(withReferenceCrc(QByteArray::fromHex("01030209ff")));
        QCOMPARE(shown.size(), 1);
        f.click("comDoOnce");
        f.serial.receive(withReferenceCrc(QByteArray::fromHex("010300")) + QByteArray::fromHex("0000"));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(tools.trendSeries().size(), 1);
    }

    void cancelledDialogRecordsNothing()
    {
        WindowFixture f;
        ChosenPath dialog; // an empty path: cancelled
        MeasurementTools tools(f.window(), f.serial, f.messages, nullptr, &dialog);
        tools.recordAction()->trigger();
        QCOMPARE(dialog.asked, 1);
        QVERIFY(!tools.recordAction()->isChecked());
        QVERIFY(!tools.isRecording());
        QVERIFY(f.messages.shown.isEmpty());
    }

    void menuItemsWhereOperatorsLook()
    {
        FakeSerialLink serial;
        RecordingMessages messages;
        QTemporaryDir home;
        ToolWindow window(serial, messages, home.path());
        const QList<QAction *> file = window.fileMenu()->actions();
        QVERIFY(file.size() >= 2);
        QCOMPARE(file.last()->objectName(), QStringLiteral("quitAction"));
        QCOMPARE(file[file.size() - 2]->text(), QStringLiteral("记录数据到 CSV…"));
        QVERIFY(file[file.size() - 2]->isCheckable());
        QStringList view;
        for (QAction *a : window.viewMenu()->actions())
            view << a->text();
        QVERIFY(view.contains(QStringLiteral("趋势图")));
        QStringList tools;
        for (QAction *a : window.toolsMenu()->actions())
            tools << a->text();
        QVERIFY(tools.contains(QStringLiteral("查找传感器…")));
    }

    // Following, the x axis reaches back one span from the newest point rounded up to a sixth of
    // the span, or to 20 s at 1 min (over the whole session, from the first point to the session's
    // length rounded up to a round step), and stays there until a point passes its end. Local time
    // is UTC here; T0 is a whole multiple of 100 s, and 200 s past a whole multiple of 10 min.
    void followsTheNewestPoint_data()
    {
        QTest::addColumn<int>("span");
        QTest::addColumn<int>("points");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<qint64>("toOncePassed");
        // Two hours of points a second apart: the newest at T0 + 7199 s.
        QTest::newRow("1 min, 20 s steps") << 0 << 7200 << T0 + 7'140'000 << T0 + 7'200'000 << T0 + 7'220'000;
        QTest::newRow("10 min, 100 s steps") << 1 << 7200 << T0 + 6'600'000 << T0 + 7'200'000 << T0 + 7'300'000;
        QTest::newRow("1 h, 10 min steps") << 2 << 7200 << T0 + 4'000'000 << T0 + 7'600'000 << T0 + 7'600'000;
        // The whole session in steps of a round length near a fifth of it: 30 min over 2 h.
        QTest::newRow("all, 30 min steps") << 3 << 7200 << T0 << T0 + 7'200'000 << T0 + 9'000'000;
        QTest::newRow("all, half a minute shown over one") << 3 << 30 << T0 << T0 + 60'000 << T0 + 60'000;
        // Not in 15 s steps, which a fifth of 70 s would take: the axis moves on at most every 20 s.
        QTest::newRow("all, 70 s in 30 s steps") << 3 << 70 << T0 << T0 + 90'000 << T0 + 90'000;
    }
    void followsTheNewestPoint()
    {
        QFETCH(int, span);
        QFETCH(int, points);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(qint64, toOncePassed);
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "UTC");
        const auto restoreZone = qScopeGuard([&zone] {
            if (zone.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", zone);
        });
        TrendSeries series;
        fillSeries(series, points, 1000);
        TestTrendWindow trend(series);
        trend.show();
        trend.setSpan(span);
        QCOMPARE(trend.shownRange(), qMakePair(from, to));
        // On the end: the axis stays.
        series.append(T0 + points * 1000LL, 30, 12);
        trend.redraw();
        QCOMPARE(trend.shownRange().second, qMax(to, T0 + points * 1000LL));
        series.append(T0 + (points + 1) * 1000LL, 30, 12);
        trend.redraw();
        QCOMPARE(trend.shownRange().second, toOncePassed);
        if (span != 3)
            QCOMPARE(trend.shownRange().first, toOncePassed - TrendWindow::SpansMs[span]);
    }

    // In the program's own font, whose digits differ in width, the scales' labels would change
    // their width at each step of the time axis, and Qt Charts would lay the whole chart out again
    // and repaint it: the plot area must stay where it is while the axis moves on.
    void axisStepsKeepTheLayout_data()
    {
        QTest::addColumn<bool>("programFont");
        QTest::newRow("default font") << false;
        QTest::newRow("the program's font") << true;
    }
    void axisStepsKeepTheLayout()
    {
        QFETCH(bool, programFont);
        const QFont saved = QApplication::font();
        const auto restoreFont = qScopeGuard([&saved] { QApplication::setFont(saved); });
        if (programFont)
            useProgramFont();
        TrendSeries series;
        fillSeries(series, 60, 1000);
        TestTrendWindow trend(series);
        trend.resize(640, 420);
        trend.show();
        QVERIFY(QTest::qWaitForWindowExposed(&trend));
        trend.setSpan(0);
        auto *chart = trend.findChild<QChartView *>(QStringLiteral("trendChart"))->chart();
        const QFontMetricsF labels(chart->axes(Qt::Horizontal).value(0)->labelsFont());
        for (char digit = '1'; digit <= '9'; ++digit)
            QCOMPARE(labels.horizontalAdvance(QLatin1Char(digit)), labels.horizontalAdvance(QLatin1Char('0')));

        QSignalSpy plotArea(chart, &QChart::plotAreaChanged);
        const QPair<qint64, qint64> first = trend.shownRange();
        // Two minutes more, a point every 1.7 s: six steps of the axis, every digit passing.
        for (int i = 0; i < 70; ++i) {
            series.append(T0 + 60'000 + i * 1700LL, float(20 + i % 9), float(10 + i % 5));
            trend.redraw();
        }
        QVERIFY(trend.shownRange().first >= first.first + 110'000);
        QCOMPARE(plotArea.count(), 0);
    }

    // Following a steady sensor, redraws within the time axis's step change no axis: each new
    // range lays the whole chart out again.
    void steadyValuesLeaveTheAxesAlone()
    {
        TrendSeries series;
        for (int i = 0; i < 100; ++i)
            series.append(T0 + i * 50, 23.45f, 26.0f);
        TestTrendWindow trend(series);
        trend.show();
        trend.setSpan(0);
        QCOMPARE(trend.shownRange().second, T0 + 20'000);
        auto *chart = trend.findChild<QChartView *>(QStringLiteral("trendChart"))->chart();
        const QList<QAbstractAxis *> valueAxes = chart->axes(Qt::Vertical);
        QCOMPARE(valueAxes.size(), 2);
        QSignalSpy moisture(static_cast<QValueAxis *>(valueAxes[0]), &QValueAxis::rangeChanged);
        QSignalSpy temperature(static_cast<QValueAxis *>(valueAxes[1]), &QValueAxis::rangeChanged);
        QSignalSpy time(static_cast<QDateTimeAxis *>(chart->axes(Qt::Horizontal).value(0)),
                        &QDateTimeAxis::rangeChanged);
        for (int i = 100; i < 180; ++i) {
            series.append(T0 + i * 50, 23.45f, 26.0f);
            trend.redraw();
        }
        QCOMPARE(moisture.count(), 0);
        QCOMPARE(temperature.count(), 0);
        QCOMPARE(time.count(), 0);
        QCOMPARE(trend.drawnPoints(), 2 * 180);
    }

    // New points repaint the strip of the plot they touch, and what the window then shows is what
    // drawing it whole shows: no line left behind where the strip ends. Rows by span and density.
    void newPointsRepaintTheirStrip_data()
    {
        QTest::addColumn<int>("span");
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<int>("points"); // before the new ones
        QTest::addColumn<int>("added");
        QTest::addColumn<bool>("narrow");
        QTest::newRow("1 min, every point drawn") << 0 << 50 << 300 << 10 << true;
        QTest::newRow("1 min, a point a second") << 0 << 1000 << 25 << 2 << true;
        QTest::newRow("1 min, thinned") << 0 << 50 << 1150 << 20 << true;
        QTest::newRow("10 min, thinned") << 1 << 50 << 9000 << 20 << true;
        QTest::newRow("1 min, the axis moves on") << 0 << 50 << 1150 << 100 << false;
    }
    void newPointsRepaintTheirStrip()
    {
        QFETCH(int, span);
        QFETCH(int, stepMs);
        QFETCH(int, points);
        QFETCH(int, added);
        QFETCH(bool, narrow);
        // A wave in each line, well inside the value axes' ranges once they are fitted; the series
        // starts on a whole minute, so that the axis stands for the first 20 s after it.
        const auto add = [stepMs](TrendSeries &series, int i) {
            const double t = i * stepMs / 1000.0;
            series.append(T0 + 60'000 + i * qint64(stepMs), float(30 + 5 * std::sin(t)), float(20 + 3 * std::cos(t * 1.3)));
        };
        TrendSeries series;
        for (int i = 0; i < points; ++i)
            add(series, i);
        TestTrendWindow trend(series);
        trend.show();
        QVERIFY(QTest::qWaitForWindowExposed(&trend));
        trend.setSpan(span);
        const auto range = trend.shownRange();

        auto *view = trend.findChild<QChartView *>(QStringLiteral("trendChart"));
        PaintedRegion painted;
        view->viewport()->installEventFilter(&painted);
        // The chart lays itself out and paints whole once after the span is set.
        QTRY_VERIFY(!painted.region.isEmpty());
        QTest::qWait(50);
        painted.region = QRegion();
        for (int i = points; i < points + added; ++i)
            add(series, i);
        trend.redraw();
        QTRY_VERIFY(!painted.region.isEmpty());
        QCOMPARE(trend.shownRange() == range, narrow);
        if (narrow)
            QVERIFY2(painted.region.boundingRect().width() < view->viewport()->width() / 8,
                     qPrintable(QString::number(painted.region.boundingRect().width())));

        const QImage shown = shownOnScreen(trend);
        const QImage whole = trend.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.copy(whole.rect()), whole);
    }

    // A zoom or a pan holds the range still while points come in; 跟随 goes back to the newest.
    void operatorMoveStopsFollowing_data()
    {
        QTest::addColumn<int>("move");
        QTest::newRow("wheel zoom") << 0;
        QTest::newRow("pan") << 1;
    }
    void operatorMoveStopsFollowing()
    {
        QFETCH(int, move);
        TrendSeries series;
        fillSeries(series, 600, 1000);
        TestTrendWindow trend(series);
        trend.show();
        QVERIFY(QTest::qWaitForWindowExposed(&trend));
        auto *view = trend.findChild<TrendChartView *>(QStringLiteral("trendChart"));
        auto *followButton = trend.findChild<QPushButton *>(QStringLiteral("trendFollow"));
        QVERIFY(!followButton->isEnabled());
        const QRectF area = view->chart()->plotArea();
        if (move == 0)
            view->zoomTimeAbout(area.center().x(), 2);
        else
            view->panBy(-area.width() / 4);
        QVERIFY(!trend.isFollowing());
        QVERIFY(followButton->isEnabled());
        const auto held = trend.shownRange();
        QVERIFY(held.second < T0 + 599'000);

        series.append(T0 + 600'000, 30, 12);
        trend.redraw();
        QCOMPARE(trend.shownRange(), held);

        QTest::mouseClick(followButton, Qt::LeftButton);
        QVERIFY(trend.isFollowing());
        QCOMPARE(trend.shownRange().second, T0 + 600'000);
    }

    // A burst of new points is drawn once, after the interval; a hidden window does not draw.
    void redrawsAreCoalesced()
    {
        TrendSeries series;
        TestTrendWindow trend(series);
        for (int i = 0; i < 20; ++i) {
            series.append(T0 + i * 50, 20, 10);
            trend.pointsAdded();
        }
        QTest::qWait(3 * TrendWindow::RedrawIntervalMs);
        QCOMPARE(trend.redrawCount(), 0);

        trend.show();
        const int afterShow = trend.redrawCount();
        QCOMPARE(trend.drawnPoints(), 40);
        for (int i = 20; i < 40; ++i) {
            series.append(T0 + i * 50, 20, 10);
            trend.pointsAdded();
        }
        QTRY_COMPARE(trend.redrawCount(), afterShow + 1);
        QCOMPARE(trend.drawnPoints(), 80);
        QTest::qWait(3 * trend.redrawInterval());
        QCOMPARE(trend.redrawCount(), afterShow + 1);

        // In a steady loop the redraws are made as points come, never between them: a timer
        // drawing between points would wake the process once more per redraw.
        int i = 40;
        const int drawnBetween = changesBetweenSteps(
            2600, 50,
            [&] {
                series.append(T0 + i++ * 50, 20, 10);
                trend.pointsAdded();
            },
            [&trend] { return trend.redrawCount(); });
        QCOMPARE(drawnBetween, 0);
        QVERIFY(trend.redrawCount() >= afterShow + 3);
    }

    // While following, a redraw waits until the newest point has moved two pixels along the time
    // axis, but never less than a second nor more than five; zoomed in, it comes each second.
    void redrawsFollowThePixels_data()
    {
        QTest::addColumn<int>("span");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("following");
        QTest::addColumn<double>("pixels"); // the newest point's move between redraws; 0: not checked
        QTest::addColumn<int>("interval");  // 0: set by the pixels
        QTest::newRow("1 min: the floor of a second") << 0 << 820 << true << 0.0 << TrendWindow::RedrawIntervalMs;
        QTest::newRow("10 min, opening size: two pixels") << 1 << 820 << true << 2.0 << 0;
        QTest::newRow("10 min, wider: two pixels") << 1 << 1100 << true << 2.0 << 0;
        QTest::newRow("1 h: the ceiling") << 2 << 820 << true << 0.0 << TrendWindow::LongestRedrawIntervalMs;
        QTest::newRow("10 min, zoomed in") << 1 << 820 << false << 0.0 << TrendWindow::RedrawIntervalMs;
    }
    void redrawsFollowThePixels()
    {
        QFETCH(int, span);
        QFETCH(int, width);
        QFETCH(bool, following);
        QFETCH(double, pixels);
        QFETCH(int, interval);
        TrendSeries series;
        fillSeries(series, 3600, 1000);
        TestTrendWindow trend(series);
        trend.resize(width, TrendWindow::OpeningSize.height());
        trend.show();
        QVERIFY(QTest::qWaitForWindowExposed(&trend));
        trend.setSpan(span);
        auto *view = trend.findChild<TrendChartView *>(QStringLiteral("trendChart"));
        QVERIFY(view);
        if (!following)
            view->zoomTimeAbout(view->chart()->plotArea().center().x(), 2);
        QCOMPARE(trend.isFollowing(), following);
        if (interval > 0) {
            QCOMPARE(trend.redrawInterval(), interval);
            return;
        }
        const QPair<qint64, qint64> range = trend.shownRange();
        const double msPerPixel = double(range.second - range.first) / view->chart()->plotArea().width();
        QVERIFY2(qAbs(trend.redrawInterval() / msPerPixel - pixels) < 0.05,
                 qPrintable(QStringLiteral("%1 ms at %2 ms a pixel").arg(trend.redrawInterval()).arg(msPerPixel)));
    }

    // A day at the 50 ms loop is drawn from a thinned view, not point by point.
    void longSessionIsThinned()
    {
        TrendSeries series;
        fillSeries(series, 24 * 60 * 60 * 20, 50);
        TestTrendWindow trend(series);
        trend.show();
        trend.setSpan(3);
        QVERIFY(trend.drawnPoints() > 0);
        QVERIFY(trend.drawnPoints() < 20'000);
        // The day ends on a whole step of six hours.
        QCOMPARE(trend.shownRange(), qMakePair(T0, T0 + 24 * 60 * 60 * 1000LL));
    }

    // Each line lies where the chart itself places its values: on the time axis and on its own
    // value axis. Three flat steps per line, each looked for at its middle in the drawn picture.
    void linesLieOnTheirAxes()
    {
        TrendSeries series;
        const float moisture[] = {12, 40, 25};
        const float temperature[] = {30, 18, 22};
        for (int i = 0; i < 60; ++i)
            series.append(T0 + i * 1000, moisture[i / 20], temperature[i / 20]);
        TestTrendWindow trend(series);
        trend.show();
        QVERIFY(QTest::qWaitForWindowExposed(&trend));
        trend.setSpan(3);
        auto *view = trend.findChild<QChartView *>(QStringLiteral("trendChart"));
        QVERIFY(view);
        const QImage picture = view->grab().toImage();
        const QList<QAbstractSeries *> lines = view->chart()->series();
        QCOMPARE(lines.size(), 2);
        for (int s = 0; s < 2; ++s) {
            const QColor colour = static_cast<QLineSeries *>(lines[s])->color();
            const float *values = s == 0 ? moisture : temperature;
            for (int step = 0; step < 3; ++step) {
                const QPointF value(double(T0 + (step * 20 + 10) * 1000), double(values[step]));
                const QPoint at = view->mapFromScene(view->chart()->mapToScene(
                    view->chart()->mapToPosition(value, lines[s])));
                bool found = false;
                for (int dy = -2; dy <= 2 && !found; ++dy)
                    found = picture.pixelColor(at.x(), at.y() + dy) == colour;
                QVERIFY2(found, qPrintable(QStringLiteral("line %1, step %2 not at (%3, %4)")
                                               .arg(s).arg(step).arg(at.x()).arg(at.y())));
            }
        }
    }

    // The trend's grid lies on the pixels of the grid Qt Charts draws itself on the same ticks, at
    // window sizes whose tick spacing falls between pixels, with axes of other tick counts.
    void gridIsQtChartsOwn_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("span");
        QTest::addColumn<float>("swing"); // of the moisture wave: the axis's ticks follow its range
        QTest::newRow("opening size, 10 min") << TrendWindow::OpeningSize << 1 << 5.0f;
        QTest::newRow("odd size, 1 min") << QSize(733, 411) << 0 << 0.4f;
        QTest::newRow("small, whole session") << QSize(517, 305) << 3 << 30.0f;
    }
    void gridIsQtChartsOwn()
    {
        QFETCH(QSize, size);
        QFETCH(int, span);
        QFETCH(float, swing);
        TrendSeries series;
        for (int i = 0; i < 600; ++i)
            series.append(T0 + i * 1000, float(40 + swing * std::sin(i / 40.0)), float(20 + (i % 9)));
        TestTrendWindow trend(series);
        trend.resize(size);
        trend.show();
        QVERIFY(QTest::qWaitForWindowExposed(&trend));
        trend.setSpan(span);
        auto *view = trend.findChild<QChartView *>(QStringLiteral("trendChart"));
        QVERIFY(view);
        TrendGrid *grid = nullptr;
        for (QGraphicsItem *item : view->scene()->items()) {
            if (auto *found = dynamic_cast<TrendGrid *>(item))
                grid = found;
        }
        QVERIFY(grid);
        const QImage ours = view->grab().toImage();

        grid->setVisible(false);
        QChart *chart = view->chart();
        chart->axes(Qt::Horizontal).first()->setGridLineVisible(true);
        chart->axes(Qt::Vertical, chart->series().first()).first()->setGridLineVisible(true);
        const QImage theirs = view->grab().toImage();
        QCOMPARE(ours, theirs);
        // And a grid there is: the moisture axis's ticks cross the plot.
        grid->setVisible(true);
        chart->axes(Qt::Horizontal).first()->setGridLineVisible(false);
        chart->axes(Qt::Vertical, chart->series().first()).first()->setGridLineVisible(false);
        grid->setVisible(false);
        QVERIFY(view->grab().toImage() != theirs);
    }

    // What the window shows has its scales written out: the times under the plot and the
    // moisture values left of it, in dark text, over a loop's redraws.
    void axesAreLabelledOnScreen()
    {
        TrendSeries series;
        fillSeries(series, 200, 50);
        TestTrendWindow trend(series);
        trend.show();
        QVERIFY(QTest::qWaitForWindowExposed(&trend));
        trend.setSpan(0);
        for (int i = 200; i < 260; ++i) {
            series.append(T0 + i * 50, float(20 + i % 50), float(10 + (i % 7)));
            trend.redraw();
            QCoreApplication::processEvents();
        }
        auto *view = trend.findChild<QChartView *>(QStringLiteral("trendChart"));
        const QRect plot = view->mapFromScene(view->chart()->mapToScene(view->chart()->plotArea())).boundingRect();
        const QImage shown = shownOnScreen(trend);
        const QPoint origin = view->mapTo(&trend, QPoint(0, 0));
        const auto darkPixels = [&](const QRect &band) {
            int dark = 0;
            const QRect onScreen = band.translated(origin).intersected(shown.rect());
            for (int y = onScreen.top(); y <= onScreen.bottom(); ++y)
                for (int x = onScreen.left(); x <= onScreen.right(); ++x)
                    dark += qGray(shown.pixel(x, y)) < 160;
            return dark;
        };
        QVERIFY2(darkPixels(QRect(plot.left(), plot.bottom() + 8, plot.width(), 16)) > 50, "no times under the plot");
        QVERIFY2(darkPixels(QRect(plot.left() - 40, plot.top(), 36, plot.height())) > 50, "no values left of the plot");
    }

    void clearEmptiesThePlot()
    {
        TrendSeries series;
        fillSeries(series, 100, 1000);
        TestTrendWindow trend(series);
        trend.show();
        QCOMPARE(trend.drawnPoints(), 200);
        QTest::mouseClick(trend.findChild<QPushButton *>(QStringLiteral("trendClear")), Qt::LeftButton);
        QCOMPARE(series.size(), 0);
        QCOMPARE(trend.drawnPoints(), 0);
    }
};

QTEST_MAIN(TestMeasurementTools)
#include "tst_measurementtools.moc"
