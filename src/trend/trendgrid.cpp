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
    : PlotAreaItem(chart, GridZValue), m_timeAxis(timeAxis), m_valueAxis(valueAxis)
{
    connect(timeAxis, &QDateTimeAxis::tickCountChanged, this, [this] { update(); });
    connect(valueAxis, &QValueAxis::tickCountChanged, this, [this] { update(); });
}

QRectF TrendGrid::boundingRect() const
{
    return area().adjusted(-Reach, -Reach, Reach, Reach);
}

// The ticks lie evenly from edge to edge, both edges included, as Qt Charts lays them out: the
// time axis's from the left, the value axis's from the bottom up.
void TrendGrid::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const int columns = m_timeAxis->tickCount();
    const int rows = m_valueAxis->tickCount();
    if (area().isEmpty() || columns < 2 || rows < 2)
        return;
    const QRectF exposed = option->exposedRect.adjusted(-Reach, -Reach, Reach, Reach);
    painter->setPen(m_timeAxis->gridLinePen());
    const qreal dx = area().width() / (qreal(columns) - 1);
    for (int i = 0; i < columns; ++i) {
        const qreal x = qreal(i) * dx + area().left();
        if (x >= exposed.left() && x <= exposed.right())
            painter->drawLine(QLineF(x, area().top(), x, area().bottom()));
    }
    // A piece of a line along the time axis covers the pixels the whole line covers there.
    const qreal left = qMax(area().left(), exposed.left());
    const qreal right = qMin(area().right(), exposed.right());
    if (left > right)
        return;
    painter->setPen(m_valueAxis->gridLinePen());
    const qreal dy = area().height() / (qreal(rows) - 1);
    for (int i = 0; i < rows; ++i) {
        const qreal y = qreal(i) * -dy + area().bottom();
        if (y >= exposed.top() && y <= exposed.bottom())
            painter->drawLine(QLineF(left, y, right, y));
    }
}
