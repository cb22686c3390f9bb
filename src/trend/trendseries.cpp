#include "trendseries.h"

#include <cmath>

TrendSeries::TrendSeries(int capacity) : m_capacity(qMax(1, capacity)) {}

void TrendSeries::append(qint64 ms, float moisture, float temperature)
{
    const TrendPoint point{ms, moisture, temperature};
    if (int(m_points.size()) < m_capacity) {
        m_points.push_back(point);
        return;
    }
    m_points[m_head] = point;
    m_head = (m_head + 1) % m_capacity;
    ++m_dropped;
}

void TrendSeries::clear()
{
    // Give the memory back too: a day of points is tens of megabytes.
    std::vector<TrendPoint>().swap(m_points);
    m_head = 0;
    m_dropped = 0;
}

int TrendSeries::physicalIndex(int index) const
{
    return (m_head + index) % int(m_points.size());
}

TrendPoint TrendSeries::at(int index) const
{
    return m_points[physicalIndex(index)];
}

int TrendSeries::firstIndexAtOrAfter(qint64 ms) const
{
    int low = 0;
    int high = size();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (at(mid).ms < ms)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

namespace {

using Value = float TrendPoint::*;

void appendPoint(QList<QPointF> &out, const TrendPoint &point, Value value)
{
    const float y = point.*value;
    if (!std::isnan(y))
        out.append(QPointF(double(point.ms), double(y)));
}

// Lowest and highest of [begin, end) in the order they occurred; nothing when every value is NaN.
template <typename At> void appendBucket(QList<QPointF> &out, const At &at, int begin, int end, Value value)
{
    int low = -1;
    int high = -1;
    for (int i = begin; i < end; ++i) {
        const float y = at(i).*value;
        if (std::isnan(y))
            continue;
        if (low < 0 || y < at(low).*value)
            low = i;
        if (high < 0 || y > at(high).*value)
            high = i;
    }
    if (low < 0)
        return;
    appendPoint(out, at(qMin(low, high)), value);
    if (low != high)
        appendPoint(out, at(qMax(low, high)), value);
}

} // namespace

TrendView TrendSeries::visible(qint64 spanMs, int maxPoints) const
{
    TrendView view;
    if (m_points.empty())
        return view;
    const int last = size() - 1;
    const int first = spanMs > 0 ? firstIndexAtOrAfter(at(last).ms - spanMs) : 0;
    const int count = last - first + 1;
    const auto pointAt = [this](int i) { return at(i); };

    for (const Value value : {&TrendPoint::moisture, &TrendPoint::temperature}) {
        QList<QPointF> &out = value == &TrendPoint::moisture ? view.moisture : view.temperature;
        if (count <= maxPoints) {
            out.reserve(count);
            for (int i = first; i <= last; ++i)
                appendPoint(out, at(i), value);
            continue;
        }
        // The first and the last point stay whatever they hold, so the plot spans the whole time;
        // the points between them share the remaining room two to a bucket.
        const int buckets = (qMax(maxPoints, MinimumViewPoints) - 2) / 2;
        const int inner = count - 2;
        out.reserve(2 + 2 * buckets);
        appendPoint(out, at(first), value);
        for (int b = 0; b < buckets; ++b) {
            const int begin = first + 1 + int(qint64(inner) * b / buckets);
            const int end = first + 1 + int(qint64(inner) * (b + 1) / buckets);
            appendBucket(out, pointAt, begin, end, value);
        }
        appendPoint(out, at(last), value);
    }
    return view;
}
