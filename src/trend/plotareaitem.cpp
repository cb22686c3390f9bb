/*
 * Caches the chart's plot area and follows its changes for the items derived from it.
 */
#include "plotareaitem.h"

#include <QChart>

PlotAreaItem::PlotAreaItem(QChart *chart, qreal z) : QGraphicsObject(chart), m_area(chart->plotArea())
{
    setZValue(z);
    setFlag(ItemUsesExtendedStyleOption);
    connect(chart, &QChart::plotAreaChanged, this, &PlotAreaItem::plotAreaMoved);
}

void PlotAreaItem::plotAreaMoved(const QRectF &area)
{
    if (area == m_area)
        return;
    // Must precede the assignment, while boundingRect() still gives the old area.
    prepareGeometryChange();
    m_area = area;
}
