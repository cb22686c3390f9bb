/*
 * Sorts closed transactions into outcome counters and keeps the running sum, last and maximum of
 * the response times. add() is the one way in: it counts an exchange as sent, lets counterOf()
 * choose at most one further counter, then takes in the response time. The getters convert the
 * stored nanoseconds only when asked.
 */
#include "transactioncounters.h"

#include <cmath>

using modbus::Outcome;

namespace {

std::optional<double> oneDecimalMs(double ns)
{
    // 1260000 ns is 12.6 tenths, rounded to 13, so 1.3 ms.
    return std::round(ns / 100000.0) / 10.0;
}

} // namespace

std::optional<TransactionCounters::Counter> TransactionCounters::counterOf(const Transaction &t) const
{
    switch (t.kind) {
    case TransactionKind::LineError:
        if (t.lineError == LineFault::Reopened)
            return std::nullopt;
        // Counted here although a line error never raises Sent, which is for exchanges alone.
        return Counter::Other;
    case TransactionKind::Late:
    case TransactionKind::Stray:
        // Their request was counted when it closed; counting again would make 发送 less than the sum.
        return std::nullopt;
    case TransactionKind::Exchange:
        break;
    }
    switch (t.outcome()) {
    case Outcome::Normal:
        return Counter::Normal;
    case Outcome::NoAnswer:
        return Counter::NoAnswer;
    case Outcome::WrongCrc:
        return Counter::CrcError;
    case Outcome::Exception:
        return Counter::Exception;
    case Outcome::Echo:
        return t.echoExpected ? Counter::Normal : Counter::Other;
    default:
        return Counter::Other;
    }
}

void TransactionCounters::add(const Transaction &t)
{
    if (t.kind == TransactionKind::Exchange)
        ++m_counts[size_t(Counter::Sent)];
    if (const auto counter = counterOf(t))
        ++m_counts[size_t(*counter)];
    // A late answer's time stays out of the figures, as does an exchange without one, so
    // m_timedCount can be smaller than Sent.
    if (t.kind == TransactionKind::Exchange && t.classification.responseTime) {
        m_lastNs = *t.classification.responseTime;
        // The first timed answer sets the maximum outright; later ones are compared with it.
        m_maxNs = m_timedCount ? qMax(m_maxNs, m_lastNs) : m_lastNs;
        m_sumNs += double(m_lastNs);
        ++m_timedCount;
    }
}

void TransactionCounters::reset()
{
    *this = TransactionCounters();
}

std::optional<double> TransactionCounters::lastResponseMs() const
{
    return m_timedCount ? oneDecimalMs(double(m_lastNs)) : std::nullopt;
}

std::optional<double> TransactionCounters::meanResponseMs() const
{
    // The count guards the division as well: with nothing timed there is no mean.
    return m_timedCount ? oneDecimalMs(m_sumNs / double(m_timedCount)) : std::nullopt;
}

std::optional<double> TransactionCounters::maxResponseMs() const
{
    return m_timedCount ? oneDecimalMs(double(m_maxNs)) : std::nullopt;
}
