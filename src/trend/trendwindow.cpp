#include "trendwindow.h"

#include "fonts.h"
#include "messages.h"
#include "savedialog.h"
#include "trendchartview.h"
#include "trendgrid.h"
#include "trendlines.h"
#include "trendseries.h"
#include "trendtexts.h"

#include <QBrush>
#include <QChart>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPen>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

namespace {

// One point per pixel of the plot: each bucket of two pixels keeps its lowest and its highest value,
// so a peak of one sample still shows, and a redraw lays out half the line that two per pixel
// cost. A zoomed-in view gets more, up to this many, so that it still shows the points the zoom
// uncovered.
constexpr int PointsPerPixel = 1;
constexpr int MaximumZoomedPoints = 20'000;
// Ticks on the time axis, ends included: a span is cut into six intervals.
constexpr int TimeTicks = 7;
// A following axis moves on no more often than this: each move lays out and paints the whole
// chart, a few milliseconds, where the redraws between moves paint a strip.
constexpr qint64 ShortestAxisStepMs = 20'000;

// The end of a following view: the newest point's time rounded up to a whole step of whole
// intervals of the span, in local time, so that the ticks fall on round times (:00, :10, :20).
qint64 followedEnd(qint64 newestMs, qint64 spanMs)
{
    const qint64 interval = qMax<qint64>(1, spanMs / (TimeTicks - 1));
    const qint64 step = (ShortestAxisStepMs + interval - 1) / interval * interval;
    const qint64 offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(newestMs).offsetFromUtc()) * 1000;
    const qint64 local = newestMs + offsetMs;
    const qint64 end = (local / step + (local % step > 0 ? 1 : 0)) * step;
    return end - offsetMs;
}

// The end of the whole session's view: its length rounded up to a whole step of about a fifth of
// it, so that the axis moves on now and then as the session grows instead of at every redraw.
// The steps are round lengths, none shorter than the shortest step of a following axis; the
// newest point stays within the last step. A session shorter than a minute is shown over a
// minute, so that its first seconds do not move the axis each time.
qint64 sessionEnd(qint64 firstMs, qint64 newestMs)
{
    static constexpr qint64 Second = 1000;
    static constexpr qint64 Minute = 60 * Second;
    static constexpr qint64 Hour = 60 * Minute;
    static constexpr qint64 Steps[] = {10 * Second, 15 * Second, 30 * Second, Minute,      2 * Minute,
                                       5 * Minute,  10 * Minute, 15 * Minute, 30 * Minute, Hour,
                                       2 * Hour,    3 * Hour,    6 * Hour,    12 * Hour,   24 * Hour};
    const qint64 length = newestMs - firstMs;
    qint64 step = Steps[std::size(Steps) - 1];
    for (qint64 candidate : Steps) {
        if (candidate >= ShortestAxisStepMs && candidate * 5 >= length) {
            step = candidate;
            break;
        }
    }
    return firstMs + qMax(Minute, (length + step - 1) / step * step);
}

QBrush asSolidWhereUniform(const QBrush &brush)
{
    const QGradient *gradient = brush.gradient();
    if (!gradient || gradient->stops().isEmpty())
        return brush;
    const QColor colour = gradient->stops().first().second;
    for (const QGradientStop &stop : gradient->stops()) {
        if (stop.second != colour)
            return brush;
    }
    return QBrush(colour);
}

struct Range
{
    double low = 0;
    double high = 0;
    bool empty = true;
};

Range rangeOf(const QList<QPointF> &points)
{
    Range r;
    for (const QPointF &p : points) {
        if (r.empty) {
            r = {p.y(), p.y(), false};
            continue;
        }
        r.low = qMin(r.low, p.y());
        r.high = qMax(r.high, p.y());
    }
    return r;
}

// A little room above and below, and a flat line still gets a band to sit in. The axis keeps its
// range while the values fit in it and their band fills a fair part of it: a new range lays the
// whole chart out again, which costs more than drawing the lines.
void fitValueAxis(QValueAxis *axis, const Range &r)
{
    if (r.empty)
        return;
    const double pad = qMax((r.high - r.low) * 0.05, 0.5);
    const double band = r.high - r.low + 2 * pad;
    const bool fits = r.low >= axis->min() && r.high <= axis->max();
    if (fits && band * 4 >= axis->max() - axis->min())
        return;
    axis->setRange(r.low - pad, r.high + pad);
    // Ticks on round values: 24.5, not 24.56.
    axis->applyNiceNumbers();
}

} // namespace

TrendWindow::TrendWindow(TrendSeries &series, SaveDialog &saveDialog, MessageSink &messages, QWidget *parent)
    : QWidget(parent, Qt::Window), m_series(series), m_saveDialog(saveDialog), m_messages(messages)
{
    setObjectName(QStringLiteral("trendWindow"));
    setWindowTitle(trendtexts::trendTitle());
    buildChart();

    m_span = new QComboBox;
    m_span->setObjectName(QStringLiteral("trendSpan"));
    for (int i = 0; i < int(std::size(SpansMs)); ++i)
        m_span->addItem(trendtexts::spanName(i));
    m_span->setCurrentIndex(m_spanIndex);
    m_follow = new QPushButton(trendtexts::follow());
    m_follow->setObjectName(QStringLiteral("trendFollow"));
    m_follow->setEnabled(false);
    m_save = new QPushButton(trendtexts::savePicture());
    m_save->setObjectName(QStringLiteral("trendSavePicture"));
    m_clear = new QPushButton(trendtexts::clear());
    m_clear->setObjectName(QStringLiteral("trendClear"));

    auto *controls = new QHBoxLayout;
    controls->addWidget(new QLabel(trendtexts::span()));
    controls->addWidget(m_span);
    controls->addStretch(1);
    controls->addWidget(m_follow);
    controls->addWidget(m_save);
    controls->addWidget(m_clear);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_view, 1);

    connect(m_span, &QComboBox::activated, this, &TrendWindow::setSpan);
    connect(m_follow, &QPushButton::clicked, this, &TrendWindow::follow);
    connect(m_save, &QPushButton::clicked, this, &TrendWindow::savePicture);
    connect(m_clear, &QPushButton::clicked, this, &TrendWindow::clear);
    connect(m_view, &TrendChartView::operatorMoved, this, &TrendWindow::stopFollowing);

    resize(OpeningSize);
}

void TrendWindow::buildChart()
{
    m_chart = new QChart;
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    // Each strip a new point repaints fills the background again: square corners, so that it is
    // filled as a rectangle and not as a path, and the theme's gradient of one colour as that
    // colour, so that no pixel is worked out along a gradient.
    m_chart->setBackgroundRoundness(0);
    m_chart->setBackgroundBrush(asSolidWhereUniform(m_chart->backgroundBrush()));

    m_moisture = new QLineSeries;
    m_moisture->setName(trendtexts::moisture());
    m_temperature = new QLineSeries;
    m_temperature->setName(trendtexts::temperature());
    m_chart->addSeries(m_moisture);
    m_chart->addSeries(m_temperature);

    m_timeAxis = new QDateTimeAxis;
    m_timeAxis->setFormat(QStringLiteral("HH:mm:ss"));
    m_timeAxis->setTickCount(TimeTicks);
    m_moistureAxis = new QValueAxis;
    m_moistureAxis->setTitleText(trendtexts::moistureAxis());
    m_temperatureAxis = new QValueAxis;
    m_temperatureAxis->setTitleText(trendtexts::temperatureAxis());
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_moistureAxis, Qt::AlignLeft);
    m_chart->addAxis(m_temperatureAxis, Qt::AlignRight);
    // Labels whose digits all take the same room keep their width as the time axis moves on. Qt
    // Charts lays the whole chart out again, and repaints it, whenever an axis's labels change
    // their width: at every step of the axis with the program's own font, whose digits differ.
    const QFont labels = withTabularFigures(m_timeAxis->labelsFont());
    m_timeAxis->setLabelsFont(labels);
    m_moistureAxis->setLabelsFont(labels);
    m_temperatureAxis->setLabelsFont(labels);
    m_moisture->attachAxis(m_timeAxis);
    m_moisture->attachAxis(m_moistureAxis);
    m_temperature->attachAxis(m_timeAxis);
    m_temperature->attachAxis(m_temperatureAxis);
    // Each axis in its series' colour, so that the reader knows which scale a line is read on.
    m_moistureAxis->setLinePenColor(m_moisture->color());
    m_moistureAxis->setLabelsColor(m_moisture->color());
    m_temperatureAxis->setLinePenColor(m_temperature->color());
    m_temperatureAxis->setLabelsColor(m_temperature->color());
    // Grid, tick and axis lines in hairline pens, a pixel wide as before: for a line item with a
    // pen of any other width, Qt strokes its outline each time a repaint asks where it lies, and
    // every strip a new point repaints asks it of all of them. The grid item's hairlines take the
    // raster engine's quick way too. One grid, on the time axis's ticks and the moisture axis's,
    // drawn by the grid item in the axes' pens: a second one, on the temperature's, would cross it
    // at other heights.
    for (QAbstractAxis *axis : m_chart->axes()) {
        axis->setGridLineVisible(false);
        QPen grid = axis->gridLinePen();
        grid.setWidthF(0);
        axis->setGridLinePen(grid);
        QPen minorGrid = axis->minorGridLinePen();
        minorGrid.setWidthF(0);
        axis->setMinorGridLinePen(minorGrid);
        QPen line = axis->linePen();
        line.setWidthF(0);
        axis->setLinePen(line);
    }

    new TrendGrid(m_chart, m_timeAxis, m_moistureAxis);

    // The series stay empty: they name the lines in the legend and carry the axes for zooming.
    m_lines = new TrendLines(m_chart, m_timeAxis);
    m_moistureLine = m_lines->addLine(m_moistureAxis, m_moisture->pen());
    m_temperatureLine = m_lines->addLine(m_temperatureAxis, m_temperature->pen());

    m_view = new TrendChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("trendChart"));
    m_view->setMinimumSize(360, 220);
}

// A loop's redraw is made by the first point to come once it is due.
void TrendWindow::pointsAdded()
{
    if (isVisible())
        m_redrawPacing.offer(m_pacedInterval);
}

void TrendWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    redraw();
}

void TrendWindow::setSpan(int index)
{
    if (index < 0 || index >= int(std::size(SpansMs)))
        return;
    m_spanIndex = index;
    if (m_span->currentIndex() != index)
        m_span->setCurrentIndex(index);
    // Choosing a span is asking to see the newest points over it.
    follow();
}

void TrendWindow::follow()
{
    m_following = true;
    m_follow->setEnabled(false);
    redraw();
}

void TrendWindow::stopFollowing()
{
    m_following = false;
    m_follow->setEnabled(true);
    m_pacedInterval = redrawInterval();
}

void TrendWindow::clear()
{
    m_series.clear();
    redraw();
}

qint64 TrendWindow::shownSpanMs() const
{
    return m_lines->lastMs() - m_lines->firstMs();
}

int TrendWindow::redrawInterval() const
{
    if (!m_following)
        return RedrawIntervalMs;
    const qint64 msPerStep = PixelsPerRedraw * shownSpanMs() / qMax(100, int(m_chart->plotArea().width()));
    return int(qBound(qint64(RedrawIntervalMs), msPerStep, qint64(LongestRedrawIntervalMs)));
}

int TrendWindow::maxPointsFor(qint64 spanMs) const
{
    const int pixels = qMax(100, int(m_chart->plotArea().width()));
    if (m_following || spanMs <= 0)
        return PointsPerPixel * pixels;
    // Zoomed in: the view reaches back to the left edge, of which only the shown part is drawn.
    const double shown = qMax(1.0, double(shownSpanMs()));
    const double reach = qMax(1.0, double(spanMs) / shown);
    return int(qMin(double(MaximumZoomedPoints), PointsPerPixel * pixels * reach));
}

void TrendWindow::redraw()
{
    m_redrawPacing.restart();
    ++m_redraws;
    if (m_series.size() == 0) {
        m_lines->setPoints(m_moistureLine, {});
        m_lines->setPoints(m_temperatureLine, {});
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 span = spanMs() > 0 ? spanMs() : SpansMs[0];
        m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(now - span), QDateTime::fromMSecsSinceEpoch(now));
        return;
    }
    const qint64 newest = m_series.at(m_series.size() - 1).ms;
    TrendView view;
    if (m_following) {
        const QPair<qint64, qint64> range = followedRange(newest);
        setTimeRange(range.first, range.second);
        view = m_series.between(range.first, range.second, maxPointsFor(range.second - range.first));
        fitValueAxis(m_moistureAxis, rangeOf(view.moisture));
        fitValueAxis(m_temperatureAxis, rangeOf(view.temperature));
    } else {
        const qint64 span = newest - m_lines->firstMs();
        view = m_series.visible(span, maxPointsFor(span));
    }
    m_lines->setPoints(m_moistureLine, std::move(view.moisture));
    m_lines->setPoints(m_temperatureLine, std::move(view.temperature));
    m_pacedInterval = redrawInterval();
}

// A span moves on a whole step of intervals at a time, not with every point: moving the time axis
// lays out and paints the whole chart, its labels above all, where a redraw within the step paints
// only the strip of the plot that the new points touch. The newest point stays within the last
// step: a sixth of the span, or a third of the 1 min span.
QPair<qint64, qint64> TrendWindow::followedRange(qint64 newestMs) const
{
    if (spanMs() > 0) {
        const qint64 last = followedEnd(newestMs, spanMs());
        return {last - spanMs(), last};
    }
    const qint64 first = m_series.at(0).ms;
    return {first, sessionEnd(first, newestMs)};
}

void TrendWindow::setTimeRange(qint64 firstMs, qint64 lastMs)
{
    if (shownRange() == qMakePair(firstMs, lastMs))
        return;
    m_timeAxis->setFormat(lastMs - firstMs > 86'400'000 ? QStringLiteral("MM-dd HH:mm") : QStringLiteral("HH:mm:ss"));
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(firstMs), QDateTime::fromMSecsSinceEpoch(lastMs));
}

int TrendWindow::drawnPoints() const
{
    return m_lines->pointCount(m_moistureLine) + m_lines->pointCount(m_temperatureLine);
}

QPair<qint64, qint64> TrendWindow::shownRange() const
{
    return {m_lines->firstMs(), m_lines->lastMs()};
}

bool TrendWindow::savePicture()
{
    const QString suggested = inDocumentsFolder(
        QStringLiteral("kt-sensor-trend-%1.png")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const QString path =
        m_saveDialog.chooseSaveFile(this, trendtexts::pictureTitle(), suggested, trendtexts::pngFilter());
    if (path.isEmpty())
        return false;
    if (!m_view->grab().save(path, "PNG")) {
        m_messages.show(trendtexts::pictureFailed(path));
        return false;
    }
    return true;
}
