// The window "趋势图": moisture and temperature of the session against time on two y axes, over a
// chosen span. It follows the newest point until the operator zooms or pans, and redraws from the
// thinned view of the series at most once a second, and only while it is shown.
#pragma once

#include "trendseries.h"

#include <QTimer>
#include <QWidget>

class MessageSink;
class QChart;
class QComboBox;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;
class SaveDialog;
class TrendChartView;

class TrendWindow : public QWidget
{
    Q_OBJECT
public:
    // The spans of the span box, in its order; 0 is the whole session.
    static constexpr qint64 SpansMs[] = {60'000, 600'000, 3'600'000, 0};
    static constexpr int RedrawIntervalMs = 1000;
    // The size it opens at; the operator may resize it.
    static constexpr QSize OpeningSize{820, 480};

    TrendWindow(TrendSeries &series, SaveDialog &saveDialog, MessageSink &messages,
                QWidget *parent = nullptr);

    // The series has grown: the points are drawn within RedrawIntervalMs while the window is shown.
    void pointsAdded();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildChart();
    // Every text of the window in the language in force.
    void retranslate();
    void setSpan(int index);
    void follow();
    void stopFollowing();
    void clear();
    void savePicture();
    void redraw();
    qint64 spanMs() const { return SpansMs[m_spanIndex]; }
    // The time axis's range while following, up to newestMs.
    QPair<qint64, qint64> followedRange(qint64 newestMs) const;
    void setTimeRange(qint64 firstMs, qint64 lastMs);
    int maxPointsFor(qint64 spanMs) const;

    TrendSeries &m_series;
    SaveDialog &m_saveDialog;
    MessageSink &m_messages;
    QChart *m_chart = nullptr;
    TrendChartView *m_view = nullptr;
    QLineSeries *m_moisture = nullptr;
    QLineSeries *m_temperature = nullptr;
    QDateTimeAxis *m_timeAxis = nullptr;
    QValueAxis *m_moistureAxis = nullptr;
    QValueAxis *m_temperatureAxis = nullptr;
    QLabel *m_spanLabel = nullptr;
    QComboBox *m_span = nullptr;
    QPushButton *m_follow = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_clear = nullptr;
    QTimer m_redrawTimer;
    int m_spanIndex = 1;
    bool m_following = true;
};
