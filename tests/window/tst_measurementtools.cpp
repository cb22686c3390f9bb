// The measurement tools over the fake line: the menu items where operators look for them, and the
// trend window as its operator sees it: the points its lines hold, the time axis following, zooming
// and panning, and drawing at most once a second while shown.
#include "fonts.h"
#include "measurementtools.h"
#include "observationpanel.h"
#include "painting.h"
#include "mainwindow.h"
#include "trendseries.h"
#include "trendwindow.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFile>
#include <QLineSeries>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>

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

QChartView *chartView(QWidget &trend)
{
    return trend.findChild<QChartView *>(QStringLiteral("trendChart"));
}

// The chart's two lines: moisture, then temperature.
QLineSeries *line(QWidget &trend, int index)
{
    return static_cast<QLineSeries *>(chartView(trend)->chart()->series().value(index));
}

int drawnPoints(QWidget &trend)
{
    return int(line(trend, 0)->count() + line(trend, 1)->count());
}

// The time axis's range, in ms since the epoch.
QPair<qint64, qint64> shownRange(QWidget &trend)
{
    const auto *axis = static_cast<QDateTimeAxis *>(chartView(trend)->chart()->axes(Qt::Horizontal).value(0));
    return {axis->min().toMSecsSinceEpoch(), axis->max().toMSecsSinceEpoch()};
}

QPushButton *pushButton(QWidget &trend, const char *name)
{
    return trend.findChild<QPushButton *>(QLatin1String(name));
}

// Chooses a span in the span box from the keyboard, passing the first.
void chooseSpan(QWidget &trend, int index)
{
    auto *span = trend.findChild<QComboBox *>(QStringLiteral("trendSpan"));
    QTest::keyClick(span, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(span, Qt::Key_Down);
}

// Closed and opened again, the window draws what the series holds at once.
void reopen(QWidget &trend)
{
    trend.hide();
    trend.show();
}

} // namespace

class TestMeasurementTools : public QObject
{
    Q_OBJECT
private slots:
    void menuItemsWhereOperatorsLook()
    {
        FakeLineLink serial;
        RecordingMessages messages;
        QTemporaryDir home;
        MainWindow window(serial, messages, home.path());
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
        QTest::newRow("10 min, 100 s steps")
            << 1 << 7200 << T0 + 6'600'000 << T0 + 7'200'000 << T0 + 7'300'000;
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
        chooseSpan(trend, span);
        QCOMPARE(shownRange(trend), qMakePair(from, to));
        // On the end: the axis stays.
        series.append(T0 + points * 1000LL, 30, 12);
        reopen(trend);
        QCOMPARE(shownRange(trend).second, qMax(to, T0 + points * 1000LL));
        series.append(T0 + (points + 1) * 1000LL, 30, 12);
        reopen(trend);
        QCOMPARE(shownRange(trend).second, toOncePassed);
        if (span != 3)
            QCOMPARE(shownRange(trend).first, toOncePassed - TrendWindow::SpansMs[span]);
        // The newest point is drawn.
        QCOMPARE(line(trend, 0)->points().last(), QPointF(double(T0 + (points + 1) * 1000LL), 30));
    }

    // The scales' labels are drawn in a face whose digits all take the same room: in the program's
    // own font, whose digits differ in width, the plot would shift sideways as the time axis moves
    // on and its labels change width.
    void plotStaysPutAsTheAxisMovesOn_data()
    {
        QTest::addColumn<bool>("programFont");
        QTest::newRow("default font") << false;
        QTest::newRow("the program's font") << true;
    }
    void plotStaysPutAsTheAxisMovesOn()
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
        chooseSpan(trend, 0);
        QChart *chart = chartView(trend)->chart();
        QCoreApplication::processEvents();
        const QRectF area = chart->plotArea();
        const QPair<qint64, qint64> first = shownRange(trend);
        // Two minutes more, a point every 1.7 s: six steps of the axis, every digit passing.
        for (int i = 0; i < 70; ++i) {
            series.append(T0 + 60'000 + i * 1700LL, float(20 + i % 9), float(10 + i % 5));
            if (i % 12 == 11) {
                reopen(trend);
                QCoreApplication::processEvents();
                QCOMPARE(chart->plotArea(), area);
            }
        }
        QVERIFY(shownRange(trend).first >= first.first + 100'000);
    }

    // Following a sensor that settles, the value scales stay where they are while its values fit
    // them, even once the time axis has moved past the livelier start; and every point is drawn.
    void settlingValuesLeaveTheScalesAlone()
    {
        // Points 50 ms apart: half a minute between 22 and 25, then 23.5 for as long, then a
        // minute between 23.0 and 23.6.
        const auto moisture = [](int i) {
            if (i < 600)
                return i % 2 ? 22.0f : 25.0f;
            return i < 1200 ? 23.5f : 23.0f + (i % 7) * 0.1f;
        };
        TrendSeries series;
        for (int i = 0; i < 1200; ++i)
            series.append(T0 + i * 50, moisture(i), 26.0f);
        TestTrendWindow trend(series);
        trend.show();
        chooseSpan(trend, 0);
        const QList<QAbstractAxis *> axes = chartView(trend)->chart()->axes(Qt::Vertical);
        QCOMPARE(axes.size(), 2);
        const auto scales = [&axes] {
            const auto *moisture = static_cast<QValueAxis *>(axes[0]);
            const auto *temperature = static_cast<QValueAxis *>(axes[1]);
            return QList<double>{moisture->min(), moisture->max(), temperature->min(), temperature->max()};
        };
        const QList<double> before = scales();
        QVERIFY(before[0] <= 22 && before[1] >= 25 && before[2] < 26 && before[3] > 26);
        for (int i = 1200; i < 2400; ++i) {
            series.append(T0 + i * 50, moisture(i), 26.0f);
            if (i % 200 == 0)
                reopen(trend);
        }
        reopen(trend);
        QCOMPARE(shownRange(trend).first, T0 + 60'000);
        QCOMPARE(scales(), before);
        QCOMPARE(line(trend, 0)->points().last(), QPointF(double(T0 + 2399 * 50), double(moisture(2399))));
    }

    // A zoom or a pan holds the range still while points come in; 跟随 goes back to the newest.
    void operatorMoveStopsFollowing_data()
    {
        QTest::addColumn<Qt::MouseButton>("button"); // NoButton: the wheel
        QTest::addColumn<bool>("zooms");
        QTest::newRow("wheel zoom") << Qt::NoButton << true;
        QTest::newRow("left drag zoom") << Qt::LeftButton << true;
        QTest::newRow("right drag pan") << Qt::RightButton << false;
        QTest::newRow("middle drag pan") << Qt::MiddleButton << false;
    }
    void operatorMoveStopsFollowing()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, zooms);
        TrendSeries series;
        fillSeries(series, 600, 1000);
        TestTrendWindow trend(series);
        trend.show();
        QVERIFY(QTest::qWaitForWindowExposed(&trend));
        QChartView *view = chartView(trend);
        QPushButton *followButton = pushButton(trend, "trendFollow");
        QVERIFY(!followButton->isEnabled());
        const QRectF area = view->chart()->plotArea();
        const QPoint centre = view->mapFromScene(view->chart()->mapToScene(area.center()));
        if (button == Qt::NoButton) {
            QWheelEvent notch(centre, view->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &notch);
        } else {
            // Dragging the plot to the right shows earlier times; a left drag zooms into what it spans.
            const QPoint from = centre - QPoint(int(area.width() / 4), 0);
            QTest::mousePress(view->viewport(), button, {}, from);
            QTest::mouseMove(view->viewport(), centre);
            QTest::mouseRelease(view->viewport(), button, {}, centre);
        }
        QVERIFY(followButton->isEnabled());
        const auto held = shownRange(trend);
        QVERIFY(held.second < T0 + 599'000);
        QCOMPARE(held.second - held.first < TrendWindow::SpansMs[1] * 0.9, zooms);

        series.append(T0 + 600'000, 30, 12);
        reopen(trend);
        QCOMPARE(shownRange(trend), held);
        QCOMPARE(line(trend, 0)->points().last(), QPointF(double(T0 + 600'000), 30));

        QTest::mouseClick(followButton, Qt::LeftButton);
        QVERIFY(!followButton->isEnabled());
        QCOMPARE(shownRange(trend).second, T0 + 600'000);
    }

    // New points are drawn within a second of coming while the window is shown; a hidden window
    // draws nothing, and showing it draws at once.
    void drawsWhileShown()
    {
        TrendSeries series;
        TestTrendWindow trend(series);
        for (int i = 0; i < 20; ++i) {
            series.append(T0 + i * 50, 20, 10);
            trend.pointsAdded();
        }
        QTest::qWait(2 * TrendWindow::RedrawIntervalMs);
        QCOMPARE(drawnPoints(trend), 0);

        trend.show();
        QCOMPARE(drawnPoints(trend), 40);
        for (int i = 20; i < 40; ++i) {
            series.append(T0 + i * 50, 20, 10);
            trend.pointsAdded();
        }
        // Not point by point: the burst is drawn together.
        QCOMPARE(drawnPoints(trend), 40);
        QTRY_COMPARE_WITH_TIMEOUT(drawnPoints(trend), 80, 3 * TrendWindow::RedrawIntervalMs);

        // Hidden before its redraw was due.
        series.append(T0 + 40 * 50, 20, 10);
        trend.pointsAdded();
        trend.hide();
        QTest::qWait(2 * TrendWindow::RedrawIntervalMs);
        QCOMPARE(drawnPoints(trend), 80);
        trend.show();
        QCOMPARE(drawnPoints(trend), 82);
    }

    // A day at the 50 ms loop is drawn from a thinned view, not point by point.
    void longSessionIsThinned()
    {
        TrendSeries series;
        fillSeries(series, 24 * 60 * 60 * 20, 50);
        TestTrendWindow trend(series);
        trend.show();
        chooseSpan(trend, 3);
        QVERIFY(drawnPoints(trend) > 0);
        QVERIFY(drawnPoints(trend) < 20'000);
        // The day ends on a whole step of six hours.
        QCOMPARE(shownRange(trend), qMakePair(T0, T0 + 24 * 60 * 60 * 1000LL));
    }

    // Each line lies where its values belong: on the time axis and on its own value axis. Three
    // flat steps per line, each looked for at its middle in the drawn picture.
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
        chooseSpan(trend, 3);
        QChartView *view = chartView(trend);
        const QImage picture = view->grab().toImage();
        for (int s = 0; s < 2; ++s) {
            QLineSeries *series = line(trend, s);
            const float *values = s == 0 ? moisture : temperature;
            for (int step = 0; step < 3; ++step) {
                const QPointF value(double(T0 + (step * 20 + 10) * 1000), double(values[step]));
                const QPoint at = view->mapFromScene(
                    view->chart()->mapToScene(view->chart()->mapToPosition(value, series)));
                bool found = false;
                for (int dy = -2; dy <= 2 && !found; ++dy)
                    found = picture.pixelColor(at.x(), at.y() + dy) == series->color();
                QVERIFY2(found, qPrintable(QStringLiteral("line %1, step %2 not at (%3, %4)")
                                               .arg(s)
                                               .arg(step)
                                               .arg(at.x())
                                               .arg(at.y())));
            }
        }
    }

    // What the window shows has its scales written out: the times under the plot and the
    // moisture values left of it, in dark text, after new points were drawn.
    void axesAreLabelledOnScreen()
    {
        TrendSeries series;
        fillSeries(series, 200, 50);
        TestTrendWindow trend(series);
        trend.show();
        QVERIFY(QTest::qWaitForWindowExposed(&trend));
        chooseSpan(trend, 0);
        for (int i = 200; i < 260; ++i) {
            series.append(T0 + i * 50, float(20 + i % 50), float(10 + (i % 7)));
            trend.pointsAdded();
        }
        QTRY_COMPARE_WITH_TIMEOUT(drawnPoints(trend), 2 * 260, 3 * TrendWindow::RedrawIntervalMs);
        QChartView *view = chartView(trend);
        const QRect plot =
            view->mapFromScene(view->chart()->mapToScene(view->chart()->plotArea())).boundingRect();
        const QPoint origin = view->mapTo(&trend, QPoint(0, 0));
        const auto darkPixels = [&trend, &origin](const QRect &band) {
            const QImage shown = shownOnScreen(trend);
            int dark = 0;
            const QRect onScreen = band.translated(origin).intersected(shown.rect());
            for (int y = onScreen.top(); y <= onScreen.bottom(); ++y)
                for (int x = onScreen.left(); x <= onScreen.right(); ++x)
                    dark += qGray(shown.pixel(x, y)) < 160;
            return dark;
        };
        QTRY_VERIFY2(darkPixels(QRect(plot.left(), plot.bottom() + 8, plot.width(), 16)) > 50,
                     "no times under the plot");
        QVERIFY2(darkPixels(QRect(plot.left() - 40, plot.top(), 36, plot.height())) > 50,
                 "no values left of the plot");
    }

    void clearEmptiesThePlot()
    {
        TrendSeries series;
        fillSeries(series, 100, 1000);
        TestTrendWindow trend(series);
        trend.show();
        QCOMPARE(drawnPoints(trend), 200);
        QTest::mouseClick(pushButton(trend, "trendClear"), Qt::LeftButton);
        QCOMPARE(series.size(), 0);
        QCOMPARE(drawnPoints(trend), 0);
    }

    // 保存图片… writes what the window shows as PNG where the operator chose; a place that cannot
    // be written is said once.
    void savePicture_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("chosen file") << true;
        QTest::newRow("missing folder") << false;
    }
    void savePicture()
    {
        QFETCH(bool, writable);
        TrendSeries series;
        fillSeries(series, 100, 1000);
        ChosenPath dialog;
        RecordingMessages messages;
        TrendWindow trend(series, dialog, messages);
        trend.show();
        QTemporaryDir dir;
        dialog.path = dir.filePath(writable ? QStringLiteral("t.png") : QStringLiteral("missing/t.png"));
        QTest::mouseClick(pushButton(trend, "trendSavePicture"), Qt::LeftButton);
        QCOMPARE(dialog.asked, 1);
        const QImage picture(dialog.path);
        QCOMPARE(picture.isNull(), !writable);
        if (writable)
            QCOMPARE(picture.size(), chartView(trend)->size() * chartView(trend)->devicePixelRatio());
        QCOMPARE(messages.shown.size(), writable ? 0 : 1);
        if (!writable)
            QVERIFY(messages.shown.first().text.contains(dialog.path));
    }
};

QTEST_MAIN(TestMeasurementTools)
#include "tst_measurementtools.moc"
