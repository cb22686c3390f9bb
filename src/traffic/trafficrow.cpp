#include "trafficrow.h"

#include "framedescriber.h"
#include "traffictexts.h"

using modbus::Outcome;

namespace {

// Outcomes whose answer frame is sound, so that its meaning can be read from it.
bool answerIsReadable(Outcome outcome)
{
    return outcome == Outcome::Normal || outcome == Outcome::Echo || outcome == Outcome::StrayBytes ||
           outcome == Outcome::Exception;
}

TrafficRow rowOf(const Transaction &t, Direction direction, const QDateTime &time, const QByteArray &bytes)
{
    TrafficRow row;
    row.time = time;
    row.direction = direction;
    row.bytes = bytes;
    row.result = traffictexts::outcomeName(t);
    row.hint = traffictexts::outcomeHint(t);
    row.problem = t.isProblem();
    return row;
}

QDateTime lastArrivalTime(const Transaction &t)
{
    return t.arrivals.isEmpty() ? t.time : t.wallTimeAt(t.arrivals.last().at);
}

QList<TrafficRow> exchangeRows(const Transaction &t)
{
    QList<TrafficRow> rows;
    TrafficRow request = rowOf(t, Direction::Sent, t.time, t.request);
    request.description = framedescriber::describeRequest(t.request);
    rows << request;

    QByteArray received = t.received();
    if (received.isEmpty())
        return rows;
    const modbus::Classification &c = t.classification;
    if (c.echoed) {
        TrafficRow echo = rowOf(t, Direction::Received, t.wallTimeAt(t.arrivals.first().at),
                                received.left(t.request.size()));
        echo.description = traffictexts::outcomeHint(Outcome::Echo);
        rows << echo;
        received.remove(0, t.request.size());
        if (received.isEmpty())
            return rows;
    }
    TrafficRow answer = rowOf(t, Direction::Received, lastArrivalTime(t), received);
    answer.description =
        answerIsReadable(c.outcome) ? framedescriber::describeAnswer(c.answer, t.request) : answer.hint;
    answer.responseMs = t.responseMs();
    rows << answer;
    return rows;
}

} // namespace

QList<TrafficRow> trafficRows(const Transaction &t)
{
    switch (t.kind) {
    case TransactionKind::Exchange:
        return exchangeRows(t);
    case TransactionKind::Late:
    case TransactionKind::Stray: {
        TrafficRow row = rowOf(t, Direction::Received, lastArrivalTime(t), t.received());
        row.description = row.hint;
        row.responseMs = t.responseMs();
        return {row};
    }
    case TransactionKind::LineError: {
        TrafficRow row = rowOf(t, Direction::None, t.time, QByteArray());
        row.description = t.lineErrorDetail;
        return {row};
    }
    }
    return {};
}

namespace trafficrowtext {

QString timeOfDay(const QDateTime &time)
{
    return time.toString(QStringLiteral("hh:mm:ss.zzz"));
}

QString direction(Direction direction)
{
    switch (direction) {
    case Direction::Sent:
        return traffictexts::sentDirection();
    case Direction::Received:
        return traffictexts::receivedDirection();
    case Direction::None:
        break;
    }
    return QString();
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString responseMs(const std::optional<double> &ms)
{
    return ms ? QString::number(*ms, 'f', 1) : QString();
}

} // namespace trafficrowtext
