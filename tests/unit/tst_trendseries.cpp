// The trend's store: every point kept up to its cap, the span measured back from the newest point,
// thinning that stays within the point budget without losing peaks, and views cut at fixed times
// that new points change only at their end, so that a line does not shimmer as it grows.
#include "trendseries.h"

#include <QTest>
#include <cmath>
#include <limits>

namespace {

// A slow sine with one spike of a single sample, so that thinning has something to lose.
float moistureAt(int i, int spikeAt)
{
    return i == spikeAt ? 99.0f : float(20 + 5 * std::sin(i / 50.0));
}

float temperatureAt(int i, int dipAt)
{
    return i == dipAt ? -40.0f : float(25 + std::cos(i / 70.0));
}

} // namespace

class TestTrendSeries : public QObject
{
    Q_OBJECT
private slots:
    void keepsEveryPointUpToItsCap_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("appended");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("firstKept"); // index of the first kept point in the order appended
        QTest::newRow("below the cap") << 10 << 7 << 7 << 0;
        QTest::newRow("exactly the cap") << 10 << 10 << 10 << 0;
        QTest::newRow("one over") << 10 << 11 << 10 << 1;
        QTest::newRow("wrapped more than once") << 10 << 35 << 10 << 25;
    }
    void keepsEveryPointUpToItsCap()
    {
        QFETCH(int, capacity);
        QFETCH(int, appended);
        QFETCH(int, kept);
        QFETCH(int, firstKept);
        TrendSeries series(capacity);
        for (int i = 0; i < appended; ++i)
            series.append(1000 + 50 * i, float(i), float(-i));
        QCOMPARE(series.size(), kept);
        QCOMPARE(series.droppedCount(), qint64(appended - kept));
        for (int k = 0; k < kept; ++k) {
            const TrendPoint p = series.at(k);
            QCOMPARE(p.ms, qint64(1000 + 50 * (firstKept + k)));
            QCOMPARE(p.moisture, float(firstKept + k));
            QCOMPARE(p.temperature, float(-(firstKept + k)));
        }
    }

    void holdsADayAtTheFastestLoop()
    {
        QVERIFY(TrendSeries::DefaultCapacity >= 24 * 3600 * 1000 / 50);
        QCOMPARE(TrendSeries().capacity(), TrendSeries::DefaultCapacity);
    }

    void clearEmptiesAndStartsOver()
    {
        TrendSeries series(4);
        for (int i = 0; i < 6; ++i)
            series.append(i, 1, 2);
        series.clear();
        QCOMPARE(series.size(), 0);
        QCOMPARE(series.droppedCount(), qint64(0));
        QVERIFY(series.visible(0, 100).moisture.isEmpty());
        series.append(7, 3, 4);
        QCOMPARE(series.size(), 1);
        QCOMPARE(series.at(0).ms, qint64(7));
        QCOMPARE(series.visible(0, 100).temperature, QList<QPointF>{QPointF(7, 4)});
    }

    // Points every 50 ms; the span counts back from the newest point and includes its start.
    void spanAndThinning_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<qint64>("spanMs");
        QTest::addColumn<int>("maxPoints");
        QTest::addColumn<int>("inSpan"); // points of the span, before thinning
        QTest::newRow("1 min of 10 min, unthinned") << 12000 << 20000 << qint64(60000) << 5000 << 1201;
        QTest::newRow("1 min of 10 min, thinned") << 12000 << 20000 << qint64(60000) << 400 << 1201;
        QTest::newRow("10 min of 10 min, thinned") << 12000 << 20000 << qint64(600000) << 1000 << 12000;
        QTest::newRow("all, thinned") << 12000 << 20000 << qint64(0) << 2000 << 12000;
        QTest::newRow("all after wrapping") << 30000 << 20000 << qint64(0) << 2000 << 20000;
        QTest::newRow("1 h span, 10 min held") << 12000 << 20000 << qint64(3600000) << 12000 << 12000;
        QTest::newRow("span shorter than a step") << 12000 << 20000 << qint64(30) << 100 << 1;
        QTest::newRow("tiny budget") << 12000 << 20000 << qint64(0) << 4 << 12000;
        QTest::newRow("budget below the least") << 500 << 20000 << qint64(0) << 1 << 500;
        // A cap that is no multiple of the storage's blocks, wrapped in the middle of one.
        QTest::newRow("odd cap wrapped mid-block") << 50001 << 12345 << qint64(0) << 300 << 12345;
        QTest::newRow("odd cap, last 5 min") << 50001 << 12345 << qint64(300000) << 300 << 6001;
        // Buckets of many hundred points, read mostly through the blocks' summaries.
        QTest::newRow("wide buckets after wrapping") << 30000 << 20000 << qint64(0) << 40 << 20000;
        QTest::newRow("wide buckets, odd cap") << 50001 << 12345 << qint64(0) << 20 << 12345;
    }
    void spanAndThinning()
    {
        QFETCH(int, points);
        QFETCH(int, capacity);
        QFETCH(qint64, spanMs);
        QFETCH(int, maxPoints);
        QFETCH(int, inSpan);
        TrendSeries series(capacity);
        const int firstKept = qMax(0, points - capacity);
        // The spike sits in the newest point's span whatever the span is; the dip near the end.
        const int spikeAt = points - 1 - inSpan / 2;
        const int dipAt = points - 2;
        for (int i = 0; i < points; ++i)
            series.append(qint64(i) * 50, moistureAt(i, spikeAt), temperatureAt(i, dipAt));

        const TrendView view = series.visible(spanMs, maxPoints);
        const int budget = qMax(maxPoints, int(TrendSeries::MinimumViewPoints));
        const int firstInSpan = points - inSpan;
        QVERIFY(firstInSpan >= firstKept);

        const QList<QPointF> *lists[] = {&view.moisture, &view.temperature};
        for (const QList<QPointF> *list : lists) {
            QVERIFY(!list->isEmpty());
            QVERIFY2(list->size() <= budget, qPrintable(QString::number(list->size())));
            if (inSpan <= maxPoints)
                QCOMPARE(list->size(), inSpan);
            QCOMPARE(list->first().x(), double(qint64(firstInSpan) * 50));
            QCOMPARE(list->last().x(), double(qint64(points - 1) * 50));
            for (int k = 1; k < list->size(); ++k)
                QVERIFY((*list)[k - 1].x() < (*list)[k].x());
        }
        // Every point shown is a point that was appended, at its own time.
        for (const QPointF &p : view.moisture)
            QCOMPARE(float(p.y()), moistureAt(int(p.x() / 50), spikeAt));
        for (const QPointF &p : view.temperature)
            QCOMPARE(float(p.y()), temperatureAt(int(p.x() / 50), dipAt));
        const auto hasPoint = [](const QList<QPointF> &list, int i, float y) {
            return list.contains(QPointF(double(qint64(i) * 50), double(y)));
        };
        if (spikeAt >= firstInSpan)
            QVERIFY(hasPoint(view.moisture, spikeAt, 99.0f));
        if (dipAt >= firstInSpan)
            QVERIFY(hasPoint(view.temperature, dipAt, -40.0f));
    }

    // A view cut at fixed times: the same points and peaks as a span's view, and a new point
    // changes only its end (the last bucket's two extremes and the newest point), so that the rest
    // of the line stays as it was drawn. Points are 50 ms apart; from and to are in points' steps.
    void betweenFixedTimes_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("maxPoints");
        QTest::newRow("unthinned") << 900 << 20000 << 0 << 1200 << 2000;
        QTest::newRow("thinned, axis beyond the newest") << 1100 << 20000 << 0 << 1200 << 300;
        QTest::newRow("from within the series") << 12000 << 20000 << 10800 << 12000 << 300;
        QTest::newRow("wrapped, wide buckets") << 30000 << 20000 << 12000 << 36000 << 40;
        QTest::newRow("tiny budget") << 5000 << 20000 << 0 << 6000 << 1;
    }
    void betweenFixedTimes()
    {
        QFETCH(int, points);
        QFETCH(int, capacity);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, maxPoints);
        TrendSeries series(capacity);
        // The last point before the axis's start comes first, where there is one.
        const int firstShown = qMax(qMax(from - 1, 0), points - capacity);
        const int spikeAt = (firstShown + points) / 2;
        const int dipAt = points - 2;
        for (int i = 0; i < points; ++i)
            series.append(qint64(i) * 50, moistureAt(i, spikeAt), temperatureAt(i, dipAt));

        const TrendView view = series.between(qint64(from) * 50, qint64(to) * 50, maxPoints);
        const int budget = qMax(maxPoints, int(TrendSeries::MinimumViewPoints));
        for (const QList<QPointF> *list : {&view.moisture, &view.temperature}) {
            QVERIFY2(list->size() <= budget, qPrintable(QString::number(list->size())));
            if (points - firstShown <= maxPoints)
                QCOMPARE(list->size(), points - firstShown);
            QCOMPARE(list->first().x(), double(qint64(firstShown) * 50));
            QCOMPARE(list->last().x(), double(qint64(points - 1) * 50));
            for (int k = 1; k < list->size(); ++k)
                QVERIFY((*list)[k - 1].x() < (*list)[k].x());
        }
        for (const QPointF &p : view.moisture)
            QCOMPARE(float(p.y()), moistureAt(int(p.x() / 50), spikeAt));
        QVERIFY(view.moisture.contains(QPointF(double(qint64(spikeAt) * 50), 99.0)));
        QVERIFY(view.temperature.contains(QPointF(double(qint64(dipAt) * 50), -40.0)));

        // Points keep coming, up to the axis's end: each changes the view's last three points at most.
        TrendView before = view;
        for (int i = points; i < qMin(points + 200, to); ++i) {
            series.append(qint64(i) * 50, moistureAt(i, spikeAt), temperatureAt(i, dipAt));
            const TrendView after = series.between(qint64(from) * 50, qint64(to) * 50, maxPoints);
            for (int line = 0; line < 2; ++line) {
                const QList<QPointF> &old = line ? before.temperature : before.moisture;
                const QList<QPointF> &now = line ? after.temperature : after.moisture;
                qsizetype same = 0;
                while (same < qMin(old.size(), now.size()) && old[same] == now[same])
                    ++same;
                // Except once, where the shown points first outnumber the budget and thinning begins.
                const bool thinningBegins =
                    i - firstShown == qMax(maxPoints, int(TrendSeries::MinimumViewPoints));
                QVERIFY2(
                    same >= old.size() - 3 || thinningBegins,
                    qPrintable(QStringLiteral("point %1: %2 of %3 kept").arg(i).arg(same).arg(old.size())));
            }
            before = after;
        }
    }

    void missingValuesLeaveNoPoint()
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        TrendSeries series(100);
        for (int i = 0; i < 60; ++i)
            series.append(i, i % 2 ? nan : float(i), 5);
        const TrendView all = series.visible(0, 100);
        QCOMPARE(all.moisture.size(), 30);
        QCOMPARE(all.temperature.size(), 60);
        const TrendView thinned = series.visible(0, 10);
        QVERIFY(thinned.moisture.size() <= 10);
        for (const QPointF &p : thinned.moisture)
            QVERIFY(!std::isnan(p.y()));
    }
};

QTEST_APPLESS_MAIN(TestTrendSeries)
#include "tst_trendseries.moc"
