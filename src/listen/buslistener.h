// The listen-only bus monitor's core: cuts what a listener reads into frames, pairs each request
// with what follows it, judges the pair with modbus::classify as the line monitor does, and keeps a
// tally per address. Pure: the caller reads the port and passes each read with its time, and the
// time now and then while the line is quiet; whatever clock it reads (nanoseconds since the Unix
// epoch suit rows and captures), the listener only subtracts.
#pragma once

#include "fieldreading.h"
#include "framecutter.h"
#include "heardexchange.h"

#include <map>

namespace listening {

// What one address did while the listener listened: the field logger's tally (requests, outcomes,
// response times, last values; a late answer counts among the outcomes, not the requests) and the
// whole frames heard from it other than requests.
struct AddressTally
{
    fieldlog::SensorTally counts;
    quint64 answers = 0;
};

struct Heard
{
    QList<HeardFrame> frames;
    QList<HeardExchange> exchanges;
};

class BusListener
{
public:
    static constexpr int DefaultAnswerTimeoutMs = 1000;

    BusListener(int baud, int answerTimeoutMs = DefaultAnswerTimeoutMs);

    Heard feed(const QByteArray &chunk, qint64 atNs);
    // The line has been quiet until nowNs: bytes that will not complete, and a request whose
    // timeout has passed, are closed.
    Heard tick(qint64 nowNs);
    // The listening ends: everything open is closed.
    Heard finish();

    // By address, lowest first.
    const std::map<int, AddressTally> &tallies() const { return m_tallies; }

private:
    enum class Phase { Idle, Open, Unanswered };

    void take(const QList<HeardFrame> &frames, Heard &heard);
    void take(const HeardFrame &frame, QList<HeardExchange> &out);
    void closeIfPast(qint64 nowNs, QList<HeardExchange> &out);
    // Until when the line is known to have had nothing for the open request: now, or the first
    // byte still held.
    qint64 quietUntil(qint64 nowNs) const;
    void close(QList<HeardExchange> &out);
    void open(const HeardFrame &frame);
    void count(const HeardExchange &exchange);
    AddressTally &tallyOf(int address);

    FrameCutter m_cutter;
    qint64 m_timeoutNs;
    Phase m_phase = Phase::Idle;
    HeardExchange m_open;
    std::map<int, AddressTally> m_tallies;
};

} // namespace listening
