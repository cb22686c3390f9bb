#include "trendseries.h"

#include <cmath>

namespace {

using Value = float TrendPoint::*;

void appendPoint(QList<QPointF> &out, const TrendPoint &point, Value value)
{
    const float y = point.*value;
    if (!std::isnan(y))
        out.append(QPointF(double(point.ms), double(y)));
}

} // namespace

TrendSeries::TrendSeries(int capacity) : m_capacity(qMax(1, capacity)) {}

void TrendSeries::append(qint64 ms, float moisture, float temperature)
{
    const TrendPoint point{ms, moisture, temperature};
    if (int(m_points.size()) < m_capacity) {
        m_points.push_back(point);
        wrote(int(m_points.size()) - 1);
        return;
    }
    const int slot = m_head;
    m_points[slot] = point;
    m_head = (m_head + 1) % m_capacity;
    ++m_dropped;
    wrote(slot);
}

// A block's extremes are taken once its last slot is written; until then it is read point by
// point (when the ring is full, it then holds new points and old ones side by side).
void TrendSeries::wrote(int slot)
{
    const int block = slot / BlockSize;
    if (int(m_blocks.size()) <= block)
        m_blocks.resize(size_t(block) + 1);
    Block &b = m_blocks[size_t(block)];
    b.valid = false;
    if (slot % BlockSize != BlockSize - 1 && slot != m_capacity - 1)
        return;
    b.extremes = Both{};
    for (int s = block * BlockSize; s <= slot; ++s)
        consider(b.extremes, s);
    b.valid = true;
}

void TrendSeries::clear()
{
    // Give the memory back too: a day of points is tens of megabytes.
    std::vector<TrendPoint>().swap(m_points);
    std::vector<Block>().swap(m_blocks);
    m_head = 0;
    m_dropped = 0;
}

int TrendSeries::physicalIndex(int index) const
{
    const int slot = m_head + index;
    return slot < size() ? slot : slot - size();
}

int TrendSeries::logicalIndex(int slot) const
{
    return slot >= m_head ? slot - m_head : slot + size() - m_head;
}

TrendPoint TrendSeries::at(int index) const
{
    return m_points[size_t(physicalIndex(index))];
}

int TrendSeries::firstIndexAtOrAfter(qint64 ms) const
{
    return firstIndexAtOrAfter(ms, 0, size());
}

// Within [low, high).
int TrendSeries::firstIndexAtOrAfter(qint64 ms, int low, int high) const
{
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (at(mid).ms < ms)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void TrendSeries::consider(Both &both, int slot) const
{
    const TrendPoint &p = m_points[size_t(slot)];
    const auto take = [this, slot](Extremes &e, Value value, float y) {
        if (std::isnan(y))
            return;
        if (e.low < 0 || y < m_points[size_t(e.low)].*value)
            e.low = slot;
        if (e.high < 0 || y > m_points[size_t(e.high)].*value)
            e.high = slot;
    };
    take(both.moisture, &TrendPoint::moisture, p.moisture);
    take(both.temperature, &TrendPoint::temperature, p.temperature);
}

void TrendSeries::merge(Both &both, const Both &other) const
{
    const auto take = [this](Extremes &e, const Extremes &o, Value value) {
        if (o.low >= 0 && (e.low < 0 || m_points[size_t(o.low)].*value < m_points[size_t(e.low)].*value))
            e.low = o.low;
        if (o.high >= 0 && (e.high < 0 || m_points[size_t(o.high)].*value > m_points[size_t(e.high)].*value))
            e.high = o.high;
    };
    take(both.moisture, other.moisture, &TrendPoint::moisture);
    take(both.temperature, other.temperature, &TrendPoint::temperature);
}

// Slots [begin, end) in storage order, whole blocks through their summaries.
void TrendSeries::coverSlots(Both &both, int begin, int end) const
{
    int s = begin;
    while (s < end) {
        const Block *block =
            s % BlockSize == 0 && s + BlockSize <= end ? &m_blocks[size_t(s / BlockSize)] : nullptr;
        if (block && block->valid) {
            merge(both, block->extremes);
            s += BlockSize;
        } else {
            consider(both, s++);
        }
    }
}

// Points [begin, end) oldest first: one run of slots, or two where the ring wraps.
TrendSeries::Both TrendSeries::extremesOf(int begin, int end) const
{
    Both both;
    if (begin >= end)
        return both;
    const int first = physicalIndex(begin);
    const int last = physicalIndex(end - 1);
    if (first <= last) {
        coverSlots(both, first, last + 1);
    } else {
        coverSlots(both, first, size());
        coverSlots(both, 0, last + 1);
    }
    return both;
}

// Lowest and highest in the order they occurred, once when they are the same point.
void TrendSeries::appendExtremes(TrendView &view, const Both &both) const
{
    const auto add = [this](QList<QPointF> &out, const Extremes &e, Value value) {
        if (e.low < 0)
            return;
        const bool lowFirst = logicalIndex(e.low) <= logicalIndex(e.high);
        appendPoint(out, m_points[size_t(lowFirst ? e.low : e.high)], value);
        if (e.low != e.high)
            appendPoint(out, m_points[size_t(lowFirst ? e.high : e.low)], value);
    };
    add(view.moisture, both.moisture, &TrendPoint::moisture);
    add(view.temperature, both.temperature, &TrendPoint::temperature);
}

void TrendSeries::appendAll(TrendView &view, int first, int last) const
{
    view.moisture.reserve(last - first + 1);
    view.temperature.reserve(last - first + 1);
    for (int i = first; i <= last; ++i) {
        appendPoint(view.moisture, at(i), &TrendPoint::moisture);
        appendPoint(view.temperature, at(i), &TrendPoint::temperature);
    }
}

TrendView TrendSeries::visible(qint64 spanMs, int maxPoints) const
{
    TrendView view;
    if (m_points.empty())
        return view;
    const int last = size() - 1;
    const int first = spanMs > 0 ? firstIndexAtOrAfter(at(last).ms - spanMs) : 0;
    const int count = last - first + 1;

    if (count <= maxPoints) {
        appendAll(view, first, last);
        return view;
    }
    // The first and the last point stay whatever they hold, so the plot spans the whole time; the
    // points between them share the remaining room two to a bucket.
    const int buckets = (qMax(maxPoints, MinimumViewPoints) - 2) / 2;
    const int inner = count - 2;
    view.moisture.reserve(2 + 2 * buckets);
    view.temperature.reserve(2 + 2 * buckets);
    appendPoint(view.moisture, at(first), &TrendPoint::moisture);
    appendPoint(view.temperature, at(first), &TrendPoint::temperature);
    for (int b = 0; b < buckets; ++b) {
        const int begin = first + 1 + int(qint64(inner) * b / buckets);
        const int end = first + 1 + int(qint64(inner) * (b + 1) / buckets);
        appendExtremes(view, extremesOf(begin, end));
    }
    appendPoint(view.moisture, at(last), &TrendPoint::moisture);
    appendPoint(view.temperature, at(last), &TrendPoint::temperature);
    return view;
}

TrendView TrendSeries::between(qint64 fromMs, qint64 toMs, int maxPoints) const
{
    TrendView view;
    // From the last point before the axis's start, so that the line enters at the plot's edge.
    const int first = qMax(0, firstIndexAtOrAfter(fromMs) - 1);
    const int last = size() - 1;
    if (first > last)
        return view;
    if (last - first + 1 <= maxPoints || toMs <= fromMs) {
        appendAll(view, first, last);
        return view;
    }
    const int buckets = (qMax(maxPoints, MinimumViewPoints) - 2) / 2;
    view.moisture.reserve(2 + 2 * buckets);
    view.temperature.reserve(2 + 2 * buckets);
    appendPoint(view.moisture, at(first), &TrendPoint::moisture);
    appendPoint(view.temperature, at(first), &TrendPoint::temperature);
    // The last bucket that holds points runs to the newest point; the buckets past it stay empty.
    int begin = first + 1;
    for (int b = 0; b < buckets && begin < last; ++b) {
        const qint64 endMs = fromMs + (toMs - fromMs) * (b + 1) / buckets;
        const int end = b == buckets - 1 ? last : firstIndexAtOrAfter(endMs, begin, last);
        appendExtremes(view, extremesOf(begin, end));
        begin = end;
    }
    appendPoint(view.moisture, at(last), &TrendPoint::moisture);
    appendPoint(view.temperature, at(last), &TrendPoint::temperature);
    return view;
}
