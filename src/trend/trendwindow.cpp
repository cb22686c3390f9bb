#include "trendwindow.h"

#include "fonts.h"
#include "messages.h"
#include "savedialog.h"
#include "trendchartview.h"
#include "trendseries.h"
#include "trendtexts.h"

#include <QChart>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

namespace {

// Each bucket of two pixels of the plot keeps its lowest and its highest value, so that a peak of
// one sample still shows. A zoomed-in view gets more, up to this many, so that it still shows the
// points the zoom uncovered.
constexpr int PointsPerPixel = 1;
constexpr int MaximumZoomedPoints = 20'000;
// Ticks on the time axis, ends included: a span is cut into six intervals.
constexpr int TimeTicks = 7;
// A following axis moves on no more often than this, so that the plot does not jump along with
// every few points.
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
// range while the values fit in it and their band fills a fair part of it, so that the scale does
// not shift under a steady line at every redraw.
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
    buildChart();

    m_spanLabel = new QLabel;
    m_spanLabel->setObjectName(QStringLiteral("trendSpanLabel"));
    m_span = new QComboBox;
    m_span->setObjectName(QStringLiteral("trendSpan"));
    for (int i = 0; i < int(std::size(SpansMs)); ++i)
        m_span->addItem(QString());
    m_span->setCurrentIndex(m_spanIndex);
    m_follow = new QPushButton;
    m_follow->setObjectName(QStringLiteral("trendFollow"));
    m_follow->setEnabled(false);
    m_save = new QPushButton;
    m_save->setObjectName(QStringLiteral("trendSavePicture"));
    m_clear = new QPushButton;
    m_clear->setObjectName(QStringLiteral("trendClear"));
    retranslate();

    auto *controls = new QHBoxLayout;
    controls->addWidget(m_spanLabel);
    controls->addWidget(m_span);
    controls->addStretch(1);
    controls->addWidget(m_follow);
    controls->addWidget(m_save);
    controls->addWidget(m_clear);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_view, 1);

    m_redrawTimer.setSingleShot(true);
    m_redrawTimer.setInterval(RedrawIntervalMs);
    connect(&m_redrawTimer, &QTimer::timeout, this, [this] {
        if (isVisible())
            redraw();
    });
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
    // Square corners: the chart fills the view, and the saved picture, to its edges.
    m_chart->setBackgroundRoundness(0);

    m_moisture = new QLineSeries;
    m_temperature = new QLineSeries;
    m_chart->addSeries(m_moisture);
    m_chart->addSeries(m_temperature);

    m_timeAxis = new QDateTimeAxis;
    m_timeAxis->setFormat(QStringLiteral("HH:mm:ss"));
    m_timeAxis->setTickCount(TimeTicks);
    m_moistureAxis = new QValueAxis;
    m_temperatureAxis = new QValueAxis;
    // One grid, on the moisture axis's ticks: a second one, on the temperature's, would cross it
    // at other heights.
    m_temperatureAxis->setGridLineVisible(false);
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_moistureAxis, Qt::AlignLeft);
    m_chart->addAxis(m_temperatureAxis, Qt::AlignRight);
    // Labels whose digits all take the same room keep their width as the time axis moves on, so
    // that the plot does not shift sideways with them.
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

    m_view = new TrendChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("trendChart"));
    m_view->setMinimumSize(360, 220);
}

void TrendWindow::retranslate()
{
    setWindowTitle(trendtexts::trendTitle());
    m_spanLabel->setText(trendtexts::span());
    for (int i = 0; i < m_span->count(); ++i)
        m_span->setItemText(i, trendtexts::spanName(i));
    m_follow->setText(trendtexts::follow());
    m_save->setText(trendtexts::savePicture());
    m_clear->setText(trendtexts::clear());
    m_moisture->setName(trendtexts::moisture());
    m_temperature->setName(trendtexts::temperature());
    m_moistureAxis->setTitleText(trendtexts::moistureAxis());
    m_temperatureAxis->setTitleText(trendtexts::temperatureAxis());
}

void TrendWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void TrendWindow::pointsAdded()
{
    if (isVisible() && !m_redrawTimer.isActive())
        m_redrawTimer.start();
}

// Points that came while the window was hidden are drawn at once.
void TrendWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    redraw();
}

void TrendWindow::setSpan(int index)
{
    m_spanIndex = index;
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
}

void TrendWindow::clear()
{
    m_series.clear();
    redraw();
}

int TrendWindow::maxPointsFor(qint64 spanMs) const
{
    const int pixels = qMax(100, int(m_chart->plotArea().width()));
    if (m_following || spanMs <= 0)
        return PointsPerPixel * pixels;
    // Zoomed in: the view reaches back to the left edge, of which only the shown part is drawn.
    const double shown =
        qMax(1.0, double(m_timeAxis->max().toMSecsSinceEpoch() - m_timeAxis->min().toMSecsSinceEpoch()));
    const double reach = qMax(1.0, double(spanMs) / shown);
    return int(qMin(double(MaximumZoomedPoints), PointsPerPixel * pixels * reach));
}

void TrendWindow::redraw()
{
    m_redrawTimer.stop();
    if (m_series.size() == 0) {
        m_moisture->clear();
        m_temperature->clear();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 span = spanMs() > 0 ? spanMs() : SpansMs[0];
        setTimeRange(now - span, now);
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
        const qint64 span = newest - m_timeAxis->min().toMSecsSinceEpoch();
        view = m_series.visible(span, maxPointsFor(span));
    }
    m_moisture->replace(view.moisture);
    m_temperature->replace(view.temperature);
}

// A span moves on a whole step of intervals at a time, not with every point, so that the ticks
// stay on round times. The newest point stays within the last step: a sixth of the span, or a
// third of the 1 min span.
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
    m_timeAxis->setFormat(lastMs - firstMs > 86'400'000 ? QStringLiteral("MM-dd HH:mm")
                                                        : QStringLiteral("HH:mm:ss"));
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(firstMs), QDateTime::fromMSecsSinceEpoch(lastMs));
}

void TrendWindow::savePicture()
{
    const QString suggested =
        inDocumentsFolder(QStringLiteral("kt-sensor-trend-%1.png")
                              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const QString path =
        m_saveDialog.chooseSaveFile(this, trendtexts::pictureTitle(), suggested, trendtexts::pngFilter());
    if (!path.isEmpty() && !m_view->grab().save(path, "PNG"))
        m_messages.show(trendtexts::pictureFailed(path));
}
