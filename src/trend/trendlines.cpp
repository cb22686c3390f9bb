#include "trendlines.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QValueAxis>

#include <algorithm>

namespace {
// Above the grid and the axes, where the chart puts its own series.
constexpr qreal LinesZValue = 4;

// The first index from which two lines differ; the shorter one's size when one continues the other.
qsizetype firstDifference(const QList<QPointF> &a, const QList<QPointF> &b)
{
    const qsizetype common = qMin(a.size(), b.size());
    qsizetype i = 0;
    while (i < common && a[i] == b[i])
        ++i;
    return i;
}
} // namespace

TrendLines::TrendLines(QChart *chart, QDateTimeAxis *timeAxis)
    : PlotAreaItem(chart, LinesZValue), m_firstMs(timeAxis->min().toMSecsSinceEpoch()),
      m_lastMs(timeAxis->max().toMSecsSinceEpoch())
{
    connect(timeAxis, &QDateTimeAxis::rangeChanged, this, [this](const QDateTime &min, const QDateTime &max) {
        m_firstMs = min.toMSecsSinceEpoch();
        m_lastMs = max.toMSecsSinceEpoch();
        update();
    });
}

int TrendLines::addLine(QValueAxis *axis, const QPen &pen)
{
    m_lines.append({axis, pen, {}});
    connect(axis, &QValueAxis::rangeChanged, this, [this] { update(); });
    return int(m_lines.size()) - 1;
}

void TrendLines::setPoints(int line, QList<QPointF> points)
{
    Line &changed = m_lines[line];
    const qsizetype same = firstDifference(changed.points, points);
    const bool unchanged = same == changed.points.size() && same == points.size();
    // The segment into the first changed point changes too.
    const qsizetype from = same - 1;
    const double fromT = from >= 0 ? points[from].x() : 0;
    const double toT = qMax(changed.points.isEmpty() ? fromT : changed.points.last().x(),
                            points.isEmpty() ? fromT : points.last().x());
    changed.points = std::move(points);
    if (unchanged)
        return;
    const double t0 = double(m_firstMs);
    const double t1 = double(m_lastMs);
    if (from < 0 || area().isEmpty() || t1 <= t0) {
        update();
        return;
    }
    // A new range of an axis repaints everything anyway; here the axes stand, and the lines are
    // the same up to fromT and end by toT. The pen's joins and caps reach a little past both.
    const double xScale = area().width() / (t1 - t0);
    const double reach = changed.pen.widthF() + 2;
    const double left = qBound(area().left(), area().left() + (fromT - t0) * xScale - reach, area().right());
    const double right = qBound(left, area().left() + (toT - t0) * xScale + reach, area().right());
    update(QRectF(left, area().top(), right - left, area().height()));
}

QRectF TrendLines::boundingRect() const
{
    return area();
}

void TrendLines::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const double t0 = double(m_firstMs);
    const double t1 = double(m_lastMs);
    if (area().isEmpty() || t1 <= t0)
        return;
    const double xScale = area().width() / (t1 - t0);
    const QRectF exposed = option->exposedRect.intersected(area());
    if (exposed.isEmpty())
        return;
    painter->save();
    painter->setClipRect(area());
    for (const Line &line : std::as_const(m_lines)) {
        const double v0 = line.axis->min();
        const double v1 = line.axis->max();
        if (line.points.isEmpty() || v1 <= v0)
            continue;
        const double yScale = area().height() / (v1 - v0);
        // The points within the exposed strip and one on either side of it, for the segments
        // that cross its edges; the pen's width is room enough for its joins.
        const double margin = line.pen.widthF() + 2;
        const double fromT = t0 + (exposed.left() - margin - area().left()) / xScale;
        const double toT = t0 + (exposed.right() + margin - area().left()) / xScale;
        const auto byTime = [](const QPointF &p, double t) { return p.x() < t; };
        auto begin = std::lower_bound(line.points.cbegin(), line.points.cend(), fromT, byTime);
        auto end = std::lower_bound(begin, line.points.cend(), toT, byTime);
        if (begin != line.points.cbegin())
            --begin;
        if (end != line.points.cend())
            ++end;
        m_mapped.resize(end - begin);
        QPointF *out = m_mapped.data();
        for (auto p = begin; p != end; ++p)
            *out++ = QPointF(area().left() + (p->x() - t0) * xScale, area().bottom() - (p->y() - v0) * yScale);
        painter->setPen(line.pen);
        painter->drawPolyline(m_mapped.constData(), int(m_mapped.size()));
    }
    painter->restore();
}
