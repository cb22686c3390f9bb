// The status bar's figures: transactions by outcome and the response time's last, mean and
// maximum since the last 清零. A plain value the window reads on its own slow timer, so a fast
// loop does not redraw the bar for every poll.
#pragma once

#include "traffictexts.h"
#include "transaction.h"

#include <array>
#include <optional>

class TransactionCounters
{
public:
    using Counter = traffictexts::Counter;

    // An echo before a proper answer counts as 正常 when the adapter was known to echo (去除回显),
    // and as 其他 otherwise, so that an unexpected echo shows.
    void add(const Transaction &transaction);
    void reset();

    qint64 count(Counter counter) const { return m_counts[size_t(counter)]; }
    std::optional<double> lastResponseMs() const;
    std::optional<double> meanResponseMs() const;
    std::optional<double> maxResponseMs() const;

private:
    std::optional<Counter> counterOf(const Transaction &transaction) const;

    std::array<qint64, 6> m_counts{};
    qint64 m_timedCount = 0;
    qint64 m_lastNs = 0;
    qint64 m_maxNs = 0;
    double m_sumNs = 0; // a week at 20 answers a second of up to ten seconds stays exact in a double
};
