// An item drawn over the trend chart's plot area among Qt Charts' own items: it keeps the plot
// area as the chart lays itself out, and is handed the exposed rectangle with each paint, so that
// a strip's repaint draws only what lies in the strip.
#pragma once

#include <QGraphicsObject>
#include <QRectF>

class QChart;

class PlotAreaItem : public QGraphicsObject
{
    Q_OBJECT
protected:
    // z places it among the chart's items, which Qt Charts stacks by depth.
    PlotAreaItem(QChart *chart, qreal z);

    const QRectF &area() const { return m_area; }

private:
    void plotAreaMoved(const QRectF &area);

    QRectF m_area;
};
