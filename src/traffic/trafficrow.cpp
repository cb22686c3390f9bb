#include "trafficrow.h"

#include "framedescriber.h"
#include "hextext.h"
#include "mbap.h"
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

// Which frames of an exchange arrived: an echo (the request's own bytes back first) and an answer.
struct ExchangeFrames
{
    bool echo = false;
    bool answer = false;
};

ExchangeFrames exchangeFrames(const Transaction &t)
{
    qsizetype received = 0;
    for (const modbus::Arrival &arrival : t.arrivals)
        received += arrival.bytes.size();
    ExchangeFrames frames;
    frames.echo = received > 0 && t.classification.echoed;
    frames.answer = received > (frames.echo ? t.request.size() : 0);
    return frames;
}

TrafficRow requestRow(const Transaction &t)
{
    TrafficRow request = rowOf(t, Direction::Sent, t.time, t.request);
    request.description = framedescriber::describeRequest(t.request);
    return request;
}

TrafficRow echoRow(const Transaction &t)
{
    TrafficRow echo = rowOf(t, Direction::Received, t.wallTimeAt(t.arrivals.first().at),
                            t.received().left(t.request.size()));
    echo.description = traffictexts::outcomeHint(Outcome::Echo);
    return echo;
}

TrafficRow answerRow(const Transaction &t, bool afterEcho)
{
    QByteArray received = t.received();
    if (afterEcho)
        received.remove(0, t.request.size());
    TrafficRow answer = rowOf(t, Direction::Received, lastArrivalTime(t), received);
    const modbus::Classification &c = t.classification;
    answer.description =
        answerIsReadable(c.outcome) ? framedescriber::describeAnswer(c.answer, t.request) : answer.hint;
    answer.responseMs = t.responseMs();
    return answer;
}

// A frame that went through a Modbus TCP gateway is shown as the monitor sees it, the RTU frame,
// and in the 说明 as it was on the network, rebuilt from its transaction identifier: the ADU holds
// nothing the RTU frame and the identifier do not. An answer's row says how much of its time the
// network's round trip takes.
TrafficRow onTheNetwork(TrafficRow row, const Transaction &t)
{
    if (t.transactionId && !row.bytes.isEmpty()) {
        row.networkBytes = modbus::mbapFromRtu(row.bytes, *t.transactionId).value_or(QByteArray());
        if (!row.networkBytes.isEmpty())
            row.description =
                traffictexts::withNetworkFrame(row.description, trafficrowtext::hex(row.networkBytes));
    }
    if (t.networkMs && row.responseMs)
        row.description =
            traffictexts::withNetworkShare(row.description, trafficrowtext::responseMs(t.networkMs));
    return row;
}

TrafficRow rowOfTransaction(const Transaction &t, int index)
{
    switch (t.kind) {
    case TransactionKind::Exchange: {
        if (index == 0)
            return requestRow(t);
        const ExchangeFrames frames = exchangeFrames(t);
        if (frames.echo && index == 1)
            return echoRow(t);
        return answerRow(t, frames.echo);
    }
    case TransactionKind::Late:
    case TransactionKind::Stray: {
        TrafficRow row = rowOf(t, Direction::Received, lastArrivalTime(t), t.received());
        row.description = row.hint;
        row.responseMs = t.responseMs();
        return row;
    }
    case TransactionKind::LineError: {
        TrafficRow row = rowOf(t, Direction::None, t.time, QByteArray());
        row.description = t.lineErrorDetail;
        return row;
    }
    }
    return {};
}

} // namespace

int trafficRowCount(const Transaction &t)
{
    if (t.kind != TransactionKind::Exchange)
        return 1;
    const ExchangeFrames frames = exchangeFrames(t);
    return 1 + int(frames.echo) + int(frames.answer);
}

TrafficRow trafficRow(const Transaction &t, int index)
{
    return onTheNetwork(rowOfTransaction(t, index), t);
}

QList<TrafficRow> trafficRows(const Transaction &t)
{
    QList<TrafficRow> rows;
    const int count = trafficRowCount(t);
    for (int i = 0; i < count; ++i)
        rows << trafficRow(t, i);
    return rows;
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
    return hexText(bytes);
}

QString responseMs(const std::optional<double> &ms)
{
    return ms ? QString::number(*ms, 'f', 1) : QString();
}

} // namespace trafficrowtext
