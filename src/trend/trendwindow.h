// The window "趋势图": moisture and temperature of the session against time on two y axes, over a
// chosen span. It follows the newest point until the operator zooms or pans, and redraws from the
// thinned view of the series at most once a second, and only while it is shown.
#pragma once

#include "pacedwork.h"
#include "trendseries.h"

#include <QWidget>

class MessageSink;
class QChart;
class QComboBox;
class QDateTimeAxis;
class QLineSeries;
class QPushButton;
class QValueAxis;
class SaveDialog;
class TrendChartView;
class TrendLines;

class TrendWindow : public QWidget
{
    Q_OBJECT
public:
    // The spans of the span box, in its order; 0 is the whole session.
    static constexpr qint64 SpansMs[] = {60'000, 600'000, 3'600'000, 0};
    // New points are drawn together, at most once a second, and while following no more often
    // than the newest point moves by PixelsPerRedraw pixels along the time axis, up to the longest
    // interval. A redraw costs about the same for a strip of one pixel as for a few, and at 10 min
    // over the opening size one pixel is about a second.
    static constexpr int RedrawIntervalMs = 1000;
    static constexpr int LongestRedrawIntervalMs = 5000;
    static constexpr int PixelsPerRedraw = 2;
    // The size it opens at; the operator may resize it.
    static constexpr QSize OpeningSize{820, 480};

    TrendWindow(TrendSeries &series, SaveDialog &saveDialog, MessageSink &messages, QWidget *parent = nullptr);

    // The series has grown: a redraw follows within redrawInterval() and a little while the window
    // is shown.
    void pointsAdded();

    // The controls' handlers, public so that tests can run them.
    void setSpan(int index);
    void follow();
    void clear();
    bool savePicture();

    bool isFollowing() const { return m_following; }
    qint64 spanMs() const { return SpansMs[m_spanIndex]; }
    // Points the two lines hold now.
    int drawnPoints() const;
    int redrawInterval() const;
    // Redraws done since the window was made.
    int redrawCount() const { return m_redraws; }
    // The time range the x axis shows, in ms since the epoch.
    QPair<qint64, qint64> shownRange() const;

    // Draws what the series holds now, without waiting for the timer.
    void redraw();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildChart();
    void stopFollowing();
    // The time axis's range while following, up to newestMs.
    QPair<qint64, qint64> followedRange(qint64 newestMs) const;
    void setTimeRange(qint64 firstMs, qint64 lastMs);
    qint64 shownSpanMs() const;
    int maxPointsFor(qint64 spanMs) const;

    TrendSeries &m_series;
    SaveDialog &m_saveDialog;
    MessageSink &m_messages;
    QChart *m_chart = nullptr;
    TrendChartView *m_view = nullptr;
    QLineSeries *m_moisture = nullptr;
    QLineSeries *m_temperature = nullptr;
    TrendLines *m_lines = nullptr;
    int m_moistureLine = 0;
    int m_temperatureLine = 0;
    QDateTimeAxis *m_timeAxis = nullptr;
    QValueAxis *m_moistureAxis = nullptr;
    QValueAxis *m_temperatureAxis = nullptr;
    QComboBox *m_span = nullptr;
    QPushButton *m_follow = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_clear = nullptr;
    // Hidden since the points came: the next show draws them.
    PacedWork m_redrawPacing{[this] {
        if (isVisible())
            redraw();
    }};
    // redrawInterval() as of the last redraw: every point offers the redraw, and reading the axes
    // for each of them cost more than the point.
    int m_pacedInterval = RedrawIntervalMs;
    int m_spanIndex = 1;
    bool m_following = true;
    int m_redraws = 0;
};
