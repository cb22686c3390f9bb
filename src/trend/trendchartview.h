// The trend plot's view: a left drag zooms into a time range, the wheel zooms the time axis about
// the pointer, a right or middle drag pans. Every such move is reported, so that the window stops
// following the newest point.
#pragma once

#include <QChartView>

class QGraphicsItem;

class TrendChartView : public QChartView
{
    Q_OBJECT
public:
    explicit TrendChartView(QChart *chart, QWidget *parent = nullptr);

    // Zooms the time axis by factor (above 1 in) about the plot's x position px.
    void zoomTimeAbout(qreal px, qreal factor);
    // Moves the shown range by dx pixels (positive: toward later times).
    void panBy(qreal dx);

    // The item that changes between layouts (the lines). Everything else the chart shows (its
    // background, grid, axes and labels) is drawn from a picture of its own, kept until that
    // item changes: new points repaint a strip of the plot, and drawing the grid, the background
    // and the labels under it anew each time cost more than the lines.
    void setLiveItem(QGraphicsItem *item) { m_live = item; }

signals:
    void operatorMoved();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The chart adds and drops items as its axes change, so each paint looks for new ones.
    void cacheStillItems();

    QGraphicsItem *m_live = nullptr;
    bool m_panning = false;
    QPointF m_lastPan;
    QPointF m_pressAt;
};
