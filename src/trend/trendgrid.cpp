#include "trendgrid.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QValueAxis>

namespace {
// Where Qt Charts puts its own grid: over the plot area's background, under the axes and lines.
constexpr qreal GridZValue = 2;
// A hairline's pixels reach a little past its ideal position either way.
constexpr qreal Reach = 2;
} // namespace

TrendGrid::TrendGrid(QChart *chart, QDateTimeAxis *timeAxis, QValueAxis *valueAxis)
    : QGraphicsObject(chart), m_timeAxis(timeAxis), m_valueAxis(valueAxis), m_area(chart->plotArea())
{
    setZValue(GridZValue);
    // For the exposed rectangle, so that a strip's repaint strokes only the pieces of lines in it.
    setFlag(ItemUsesExtendedStyleOption);
    connect(chart, &QChart::plotAreaChanged, this, &TrendGrid::plotAreaMoved);
    connect(timeAxis, &QDateTimeAxis::tickCountChanged, this, [this] { update(); });
    connect(valueAxis, &QValueAxis::tickCountChanged, this, [this] { update(); });
}

void TrendGrid::plotAreaMoved(const QRectF &area)
{
    if (area == m_area)
        return;
    prepareGeometryChange();
    m_area = area;
}

QRectF TrendGrid::boundingRect() const
{
    return m_area.adjusted(-Reach, -Reach, Reach, Reach);
}

// The ticks lie evenly from edge to edge, both edges included, as Qt Charts lays them out: the
// time axis's from the left, the value axis's from the bottom up.
void TrendGrid::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const int columns = m_timeAxis->tickCount();
    const int rows = m_valueAxis->tickCount();
    if (m_area.isEmpty() || columns < 2 || rows < 2)
        return;
    const QRectF exposed = option->exposedRect.adjusted(-Reach, -Reach, Reach, Reach);
    painter->setPen(m_timeAxis->gridLinePen());
    const qreal dx = m_area.width() / (qreal(columns) - 1);
    for (int i = 0; i < columns; ++i) {
        const qreal x = qreal(i) * dx + m_area.left();
        if (x >= exposed.left() && x <= exposed.right())
            painter->drawLine(QLineF(x, m_area.top(), x, m_area.bottom()));
    }
    // A piece of a line along the time axis covers the pixels the whole line covers there.
    const qreal left = qMax(m_area.left(), exposed.left());
    const qreal right = qMin(m_area.right(), exposed.right());
    if (left > right)
        return;
    painter->setPen(m_valueAxis->gridLinePen());
    const qreal dy = m_area.height() / (qreal(rows) - 1);
    for (int i = 0; i < rows; ++i) {
        const qreal y = qreal(i) * -dy + m_area.bottom();
        if (y >= exposed.top() && y <= exposed.bottom())
            painter->drawLine(QLineF(left, y, right, y));
    }
}
