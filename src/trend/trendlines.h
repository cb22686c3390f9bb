// The trend's lines, drawn straight onto the chart's plot area. A Qt Charts line series lays its
// whole line out again for every new axis range and strokes it once more for hit testing, some
// milliseconds a redraw while following; this item maps its points when it paints and draws each
// line as one polyline. New points that continue the lines repaint only the strip from where the
// lines first differ to where they end. The chart keeps its (empty) series for the legend and the
// axes.
#pragma once

#include "plotareaitem.h"

#include <QList>
#include <QPen>
#include <QPointF>

class QChart;
class QDateTimeAxis;
class QValueAxis;

class TrendLines : public PlotAreaItem
{
    Q_OBJECT
public:
    // x of each point is a time in ms since the epoch, read on timeAxis; y is read on the line's axis.
    TrendLines(QChart *chart, QDateTimeAxis *timeAxis);

    // Returns the line's index for setPoints().
    int addLine(QValueAxis *axis, const QPen &pen);
    void setPoints(int line, QList<QPointF> points);
    int pointCount(int line) const { return int(m_lines[line].points.size()); }
    // The time axis's range in ms since the epoch, kept as it changes: reading it off the axis
    // converts two local times each time.
    qint64 firstMs() const { return m_firstMs; }
    qint64 lastMs() const { return m_lastMs; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    struct Line
    {
        QValueAxis *axis = nullptr;
        QPen pen;
        QList<QPointF> points;
    };

    qint64 m_firstMs = 0;
    qint64 m_lastMs = 0;
    QList<Line> m_lines;
    QList<QPointF> m_mapped; // reused by each paint
};
