#include "buslistener.h"

#include "rtuframes.h"
#include "soundframe.h"

#include <algorithm>

namespace listening {
namespace {

using modbus::Outcome;

// Unasked bytes have no request to be judged against: the bytes are all stray.
modbus::Classification unaskedClassification(const QByteArray &bytes)
{
    modbus::Classification result;
    result.outcome = Outcome::StrayBytes;
    result.stray = bytes;
    return result;
}

// Whether the classifier found a whole answer to the request, the function's exception included.
bool isAnswer(Outcome outcome)
{
    return outcome == Outcome::Normal || outcome == Outcome::Exception || outcome == Outcome::StrayBytes;
}

// Whether the arrivals hold such an answer to the exchange's request.
bool answers(const HeardExchange &exchange, const QList<modbus::Arrival> &arrivals)
{
    return isAnswer(modbus::classify(exchange.request, exchange.requestNs, arrivals).outcome);
}

bool wholeAnswer(const QByteArray &bytes)
{
    const auto length = answerLengthAt(bytes, 0);
    return length && *length == bytes.size() && modbus::closesWithCrc(bytes, 0, *length);
}

} // namespace

int HeardExchange::address() const
{
    if (!request.isEmpty())
        return quint8(request[0]);
    const QByteArray bytes = received();
    return bytes.isEmpty() ? -1 : quint8(bytes[0]);
}

qint64 HeardExchange::timeNs() const
{
    if (kind == HeardKind::Exchange || arrivals.isEmpty())
        return requestNs;
    return arrivals.first().at;
}

QByteArray HeardExchange::received() const
{
    QByteArray bytes;
    for (const modbus::Arrival &arrival : arrivals)
        bytes += arrival.bytes;
    return bytes;
}

BusListener::BusListener(int baud, int answerTimeoutMs)
    : m_cutter(baud), m_timeoutNs(qint64(answerTimeoutMs) * 1000000)
{
}

Heard BusListener::feed(const QByteArray &chunk, qint64 atNs)
{
    Heard heard;
    // A request whose timeout passed before these bytes came is closed first: they are late. Bytes
    // held from before its deadline are its own, whole or not, and are cut first.
    closeIfPast(quietUntil(atNs), heard.exchanges);
    take(m_cutter.feed(chunk, atNs), heard);
    return heard;
}

Heard BusListener::tick(qint64 nowNs)
{
    Heard heard;
    take(m_cutter.expire(nowNs), heard);
    closeIfPast(quietUntil(nowNs), heard.exchanges);
    return heard;
}

Heard BusListener::finish()
{
    Heard heard;
    take(m_cutter.finish(), heard);
    if (m_phase == Phase::Open)
        close(heard.exchanges);
    return heard;
}

void BusListener::take(const QList<HeardFrame> &frames, Heard &heard)
{
    for (const HeardFrame &frame : frames) {
        heard.frames.append(frame);
        take(frame, heard.exchanges);
    }
}

void BusListener::take(const HeardFrame &frame, QList<HeardExchange> &out)
{
    closeIfPast(frame.endNs, out);
    if (m_phase == Phase::Open) {
        QList<modbus::Arrival> arrivals = m_open.arrivals;
        arrivals.append({frame.bytes, frame.endNs});
        const modbus::Classification result = modbus::classify(m_open.request, m_open.requestNs, arrivals);
        // A write's answer is a copy of the request, whole as a request too: it is the answer when
        // it is one by the classifier's reading; another request begins an exchange of its own.
        if (frame.request && !isAnswer(result.outcome)) {
            close(out);
            open(frame);
            return;
        }
        m_open.arrivals = arrivals;
        m_open.classification = result;
        if (modbus::decidedByWholeFrame(result.outcome))
            close(out);
        return;
    }
    if (frame.request) {
        open(frame);
        return;
    }
    HeardExchange heard;
    heard.arrivals = {{frame.bytes, frame.endNs}};
    if (m_phase == Phase::Unanswered && answers(m_open, heard.arrivals)) {
        heard.kind = HeardKind::Late;
        heard.request = m_open.request;
        heard.requestNs = m_open.requestNs;
        heard.classification = modbus::classifyLate(heard.request, heard.requestNs, heard.arrivals);
    } else {
        heard.kind = HeardKind::Unasked;
        heard.classification = unaskedClassification(frame.bytes);
    }
    count(heard);
    out.append(heard);
}

qint64 BusListener::quietUntil(qint64 nowNs) const
{
    // Bytes still held may belong to the open request: its timeout counts only up to them.
    return m_cutter.holdsBytes() ? std::min(nowNs, m_cutter.heldSinceNs()) : nowNs;
}

void BusListener::closeIfPast(qint64 nowNs, QList<HeardExchange> &out)
{
    if (m_phase == Phase::Open && nowNs - m_open.requestNs > m_timeoutNs)
        close(out);
}

void BusListener::close(QList<HeardExchange> &out)
{
    // m_open.classification is kept up to date with each arrival (a fresh one is NoAnswer).
    count(m_open);
    out.append(m_open);
    m_phase = modbus::decidedByWholeFrame(m_open.classification.outcome) ? Phase::Idle : Phase::Unanswered;
}

void BusListener::open(const HeardFrame &frame)
{
    m_open = HeardExchange{};
    m_open.request = frame.bytes;
    m_open.requestNs = frame.endNs;
    m_phase = Phase::Open;
}

AddressTally &BusListener::tallyOf(int address)
{
    AddressTally &tally = m_tallies[address];
    tally.counts.sensor.address = address;
    return tally;
}

void BusListener::count(const HeardExchange &exchange)
{
    for (const modbus::Arrival &arrival : exchange.arrivals)
        if (wholeAnswer(arrival.bytes))
            ++tallyOf(quint8(arrival.bytes[0])).answers;
    if (exchange.kind == HeardKind::Unasked)
        return;

    AddressTally &tally = tallyOf(exchange.address());
    const modbus::Classification &result = exchange.classification;
    if (exchange.kind == HeardKind::Late) {
        ++tally.counts.outcomes[std::size_t(Outcome::Late)];
        return;
    }
    fieldlog::SensorId sensor;
    sensor.address = exchange.address();
    fieldlog::FieldReading reading = fieldlog::readingOf(exchange.request, result, sensor, exchange.requestNs);
    // Only a whole frame ends a heard exchange at its answer; a time up to some other byte says
    // nothing of the sensor.
    if (!modbus::decidedByWholeFrame(result.outcome))
        reading.responseMs.reset();
    tally.counts.add(reading);
}

} // namespace listening
