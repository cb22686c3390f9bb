#include "trendlines.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QPainter>
#include <QValueAxis>

namespace {
// Above the grid and the axes, where the chart puts its own series.
constexpr qreal LinesZValue = 4;
} // namespace

TrendLines::TrendLines(QChart *chart, QDateTimeAxis *timeAxis)
    : QGraphicsObject(chart), m_timeAxis(timeAxis), m_area(chart->plotArea())
{
    setZValue(LinesZValue);
    connect(chart, &QChart::plotAreaChanged, this, &TrendLines::plotAreaMoved);
    connect(timeAxis, &QDateTimeAxis::rangeChanged, this, [this] { update(); });
}

int TrendLines::addLine(QValueAxis *axis, const QPen &pen)
{
    m_lines.append({axis, pen, {}});
    connect(axis, &QValueAxis::rangeChanged, this, [this] { update(); });
    return int(m_lines.size()) - 1;
}

void TrendLines::setPoints(int line, QList<QPointF> points)
{
    m_lines[line].points = std::move(points);
    update();
}

void TrendLines::plotAreaMoved(const QRectF &area)
{
    if (area == m_area)
        return;
    prepareGeometryChange();
    m_area = area;
}

QRectF TrendLines::boundingRect() const
{
    return m_area;
}

void TrendLines::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const double t0 = double(m_timeAxis->min().toMSecsSinceEpoch());
    const double t1 = double(m_timeAxis->max().toMSecsSinceEpoch());
    if (m_area.isEmpty() || t1 <= t0)
        return;
    const double xScale = m_area.width() / (t1 - t0);
    painter->save();
    painter->setClipRect(m_area);
    for (const Line &line : std::as_const(m_lines)) {
        const double v0 = line.axis->min();
        const double v1 = line.axis->max();
        if (line.points.isEmpty() || v1 <= v0)
            continue;
        const double yScale = m_area.height() / (v1 - v0);
        m_mapped.resize(line.points.size());
        QPointF *out = m_mapped.data();
        for (const QPointF &p : line.points)
            *out++ = QPointF(m_area.left() + (p.x() - t0) * xScale, m_area.bottom() - (p.y() - v0) * yScale);
        painter->setPen(line.pen);
        painter->drawPolyline(m_mapped.constData(), int(m_mapped.size()));
    }
    painter->restore();
}
