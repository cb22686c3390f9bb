#include "linemonitor.h"

#include "answerlength.h"

#include <limits>

using modbus::Outcome;

namespace {

constexpr qint64 NsPerMs = 1000000;

// The same instant with the local offset in force now held fixed: moving a local time on asks the
// time zone rules again for every row, which costs more than the rest of a poll's monitoring; a
// fixed offset is plain arithmetic, and each row still names its offset.
QDateTime fixedOffset(const QDateTime &wall)
{
    return wall.toOffsetFromUtc(wall.offsetFromUtc());
}

} // namespace

LineMonitor::LineMonitor(QObject *parent) : LineMonitor(nullptr, parent) {}

LineMonitor::LineMonitor(const LineClock *clock, QObject *parent)
    : QObject(parent), m_ownClock(clock ? nullptr : std::make_unique<ElapsedLineClock>()),
      m_clock(clock ? clock : m_ownClock.get()), m_anchorNs(m_clock->nowNs()),
      m_anchorWall(fixedOffset(m_clock->wallNow()))
{
    qRegisterMetaType<Transaction>();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LineMonitor::checkTimeout);
}

LineMonitor::~LineMonitor() = default;

void LineMonitor::setAnswerTimeout(int ms)
{
    m_timeoutMs = qBound(MinimumAnswerTimeoutMs, ms, MaximumAnswerTimeoutMs);
}

qint64 LineMonitor::nowNs() const
{
    return m_clock->nowNs();
}

// The wall clock is read once: a transaction's time of day then follows the monotonic clock, so a
// clock adjustment during a week-long loop cannot make rows go back in time.
QDateTime LineMonitor::wallTimeAt(qint64 ns) const
{
    return m_anchorWall.addMSecs((ns - m_anchorNs) / NsPerMs);
}

void LineMonitor::armTimer(qint64 fromNs)
{
    m_deadlineNs = fromNs + qint64(m_timeoutMs) * NsPerMs;
    // The timer only prompts a look at the clock; the deadline itself is judged by the clock, so a
    // timer that fires late or early changes nothing.
    const qint64 leftMs = qMax<qint64>(0, (m_deadlineNs - nowNs() + NsPerMs - 1) / NsPerMs);
    m_timer.start(int(leftMs));
}

void LineMonitor::requestWritten(const QByteArray &frame, qint64 writtenAtNs,
                                 std::optional<quint16> transactionId, std::optional<double> networkMs)
{
    if (m_open != Phase::Idle)
        close();
    m_current = Transaction{};
    m_current.kind = TransactionKind::Exchange;
    m_current.startNs = writtenAtNs;
    m_current.time = wallTimeAt(writtenAtNs);
    m_current.request = frame;
    m_current.writtenAtNs = writtenAtNs;
    m_current.echoExpected = m_echoExpected;
    m_current.transactionId = transactionId;
    m_current.networkMs = networkMs;
    m_lastRequest = frame;
    m_lastTransactionId = transactionId;
    m_lastWrittenAtNs = writtenAtNs;
    m_open = Phase::Exchange;
    m_lastClosedWhole = false;
    armTimer(writtenAtNs);
    m_exchange.begin(frame, writtenAtNs, m_deadlineNs, Exchange::Until::Decided, m_echoExpected);
}

void LineMonitor::bytesArrived(const QByteArray &bytes, qint64 atNs)
{
    if (bytes.isEmpty())
        return;
    closeIfPastDeadline(atNs);
    if (m_open == Phase::Idle) {
        m_current = Transaction{};
        // After an answer that came whole, more bytes are not that answer arriving late.
        const bool nothingAwaited = m_lastRequest.isEmpty() || m_lastClosedWhole;
        m_current.kind = nothingAwaited ? TransactionKind::Stray : TransactionKind::Late;
        m_current.startNs = atNs;
        m_current.time = wallTimeAt(atNs);
        m_current.request = m_lastRequest;
        m_current.writtenAtNs = m_lastWrittenAtNs;
        m_current.transactionId = m_lastTransactionId;
        m_open = Phase::Late;
        // Late bytes are gathered until they fall quiet for one timeout, so a late answer that
        // arrives in pieces is one row; a whole one closes it at once.
        if (m_current.kind == TransactionKind::Late)
            m_exchange.begin(m_lastRequest, m_lastWrittenAtNs, std::numeric_limits<qint64>::max(),
                             Exchange::Until::Decided, m_echoExpected);
    }
    if (m_open == Phase::Late)
        armTimer(atNs);
    if (m_current.kind == TransactionKind::Stray) {
        // Bytes nobody asked for: one row while they keep coming, up to what an exchange keeps.
        m_current.arrivals.append({bytes.left(Exchange::KeptLimit), atNs});
        m_strayBytes += qMin(bytes.size(), Exchange::KeptLimit);
        if (m_strayBytes >= Exchange::KeptLimit)
            close();
        return;
    }
    m_exchange.arrive(bytes, atNs);
    if (!m_exchange.isOpen()) {
        const bool whole = m_exchange.decided();
        close();
        m_lastClosedWhole = whole;
    }
}

void LineMonitor::strayAnswer(const QByteArray &frame, quint16 transactionId, qint64 atNs)
{
    closeIfPastDeadline(atNs);
    Transaction t;
    t.kind = TransactionKind::Stray;
    t.startNs = atNs;
    t.time = wallTimeAt(atNs);
    t.arrivals.append({frame, atNs});
    t.transactionId = transactionId;
    t.classification.outcome = Outcome::StrayBytes;
    t.classification.stray = frame;
    emit transactionClosed(t);
}

void LineMonitor::lineError(LineFault error, const QString &detail, qint64 atNs)
{
    closeIfPastDeadline(atNs);
    Transaction t;
    t.kind = TransactionKind::LineError;
    t.startNs = atNs;
    t.time = wallTimeAt(atNs);
    t.lineError = error;
    t.lineErrorDetail = detail;
    emit transactionClosed(t);
}

void LineMonitor::checkTimeout()
{
    if (m_open == Phase::Idle)
        return;
    const qint64 now = nowNs();
    if (now >= m_deadlineNs)
        close();
    else
        m_timer.start(int((m_deadlineNs - now + NsPerMs - 1) / NsPerMs));
}

void LineMonitor::closeOpen()
{
    if (m_open != Phase::Idle)
        close();
}

void LineMonitor::closeIfPastDeadline(qint64 atNs)
{
    // Under load the timer may not have run yet; bytes stamped after the deadline are still late.
    if (m_open != Phase::Idle && atNs > m_deadlineNs)
        close();
}

void LineMonitor::close()
{
    m_timer.stop();
    Transaction t = std::move(m_current);
    m_current = Transaction{};
    m_open = Phase::Idle;
    m_strayBytes = 0;
    switch (t.kind) {
    case TransactionKind::Exchange:
        m_exchange.close();
        t.arrivals = m_exchange.arrivals();
        t.classification = m_exchange.verdict();
        break;
    case TransactionKind::Late:
        m_exchange.close();
        t.arrivals = m_exchange.arrivals();
        t.classification = m_exchange.verdict();
        t.classification.outcome = Outcome::Late;
        break;
    case TransactionKind::Stray:
        t.classification.outcome = Outcome::StrayBytes;
        t.classification.stray = t.received();
        break;
    case TransactionKind::LineError:
        break;
    }
    emit transactionClosed(t);
}
