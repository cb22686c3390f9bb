// The trend plot's view: a left drag zooms into a time range, the wheel zooms the time axis about
// the pointer, a right or middle drag pans. Every such move is reported, so that the window stops
// following the newest point.
#pragma once

#include <QChartView>

class TrendChartView : public QChartView
{
    Q_OBJECT
public:
    explicit TrendChartView(QChart *chart, QWidget *parent = nullptr);

signals:
    void operatorMoved();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Zooms the time axis by factor (above 1 in) about the plot's x position px.
    void zoomTimeAbout(qreal px, qreal factor);
    // Moves the shown range by dx pixels (positive: toward later times).
    void panBy(qreal dx);

    bool m_panning = false;
    QPointF m_lastPan;
    QPointF m_pressAt;
};
