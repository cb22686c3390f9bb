// Every measurement of the session for the trend plot: kept compactly up to a cap (a day of the
// 50 ms loop), and handed out thinned to a few points per pixel so that a redraw costs little
// however long the session has run.
#pragma once

#include <QList>
#include <QPointF>
#include <QtGlobal>
#include <vector>

struct TrendPoint
{
    qint64 ms = 0; // the point's time, on whatever millisecond scale the caller uses
    float moisture = 0;
    float temperature = 0;
};

// Points ready for two line series; x is the time in ms, y the value. A value that is not a
// number (a poll that did not give it) leaves no point in its series.
struct TrendView
{
    QList<QPointF> moisture;
    QList<QPointF> temperature;
};

class TrendSeries
{
public:
    // 24 hours at one point every 50 ms.
    static constexpr int DefaultCapacity = 24 * 60 * 60 * 20;
    // Below this a view cannot hold the first point, the last and one bucket's lowest and highest.
    static constexpr int MinimumViewPoints = 4;

    explicit TrendSeries(int capacity = DefaultCapacity);

    // Times are expected not to go backwards; the view's search for its span relies on it.
    void append(qint64 ms, float moisture, float temperature);
    void clear();

    int size() const { return int(m_points.size()); }
    int capacity() const { return m_capacity; }
    // Points that fell off the front since the last clear(), because the cap was reached.
    qint64 droppedCount() const { return m_dropped; }
    // Oldest first.
    TrendPoint at(int index) const;

    // The points of the last spanMs (all points when spanMs <= 0), measured back from the newest
    // point. When the span holds more than maxPoints, each series keeps its first and last point
    // and, per bucket of neighbouring points, the lowest and the highest value in time order, so
    // that a peak of one sample still shows. Each series then holds at most maxPoints points
    // (maxPoints below MinimumViewPoints counts as MinimumViewPoints).
    TrendView visible(qint64 spanMs, int maxPoints) const;

    // The points from fromMs to the newest, and the last point before fromMs, where the line comes
    // in from the left, for a plot whose time axis runs from fromMs to toMs. Thinned as visible()
    // thins, but in buckets cut at fixed times, (toMs - fromMs) / buckets apart from fromMs, so that
    // while the axis stands a new point changes only the line's end and the rest does not shimmer
    // from one redraw to the next.
    TrendView between(qint64 fromMs, qint64 toMs, int maxPoints) const;

private:
    // The lowest and the highest point of one series over a run, as slots of m_points; -1 when
    // every value of the run is NaN.
    struct Extremes
    {
        int low = -1;
        int high = -1;
    };
    struct Both
    {
        Extremes moisture;
        Extremes temperature;
    };
    // Whole blocks of slots keep their extremes, so that a view of a day of points reads a few
    // thousand summaries instead of every point.
    static constexpr int BlockSize = 256;
    struct Block
    {
        Both extremes;
        bool valid = false; // false while the block is being written
    };

    int physicalIndex(int index) const;
    int logicalIndex(int slot) const;
    int firstIndexAtOrAfter(qint64 ms) const;
    int firstIndexAtOrAfter(qint64 ms, int low, int high) const;
    void appendAll(TrendView &view, int first, int last) const;
    void consider(Both &both, int slot) const;
    void merge(Both &both, const Both &other) const;
    void coverSlots(Both &both, int begin, int end) const;
    Both extremesOf(int begin, int end) const;
    void appendExtremes(TrendView &view, const Both &both) const;
    void wrote(int slot);

    std::vector<TrendPoint> m_points; // a ring once it is full; m_head is the oldest point then
    std::vector<Block> m_blocks;
    int m_head = 0;
    int m_capacity;
    qint64 m_dropped = 0;
};
