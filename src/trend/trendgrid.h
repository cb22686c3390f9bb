// The plot's grid: a line across the plot at each tick of the time axis and of one value axis, as
// Qt Charts places its own, drawn by one item that strokes only what a repaint exposes. Qt Charts
// draws each grid line as an item of its own, and the raster engine walks a hairline's whole
// length whatever the clip, so every strip a new point repaints paid for each line the width of
// the plot.
#pragma once

#include "plotareaitem.h"

class QChart;
class QDateTimeAxis;
class QValueAxis;

class TrendGrid : public PlotAreaItem
{
    Q_OBJECT
public:
    // Lines across the time axis at its ticks, and along it at the value axis's.
    TrendGrid(QChart *chart, QDateTimeAxis *timeAxis, QValueAxis *valueAxis);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QDateTimeAxis *m_timeAxis;
    QValueAxis *m_valueAxis;
};
