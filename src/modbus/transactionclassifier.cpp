#include "transactionclassifier.h"

#include "answerlength.h"
#include "soundframe.h"

#include <cstring>

namespace modbus {
namespace {

// The bytes of a transaction in one piece, remembering when each byte arrived.
class Line
{
public:
    explicit Line(const QList<Arrival> &arrivals)
    {
        // A caller reading a paced line classifies again at every byte, each chunk one byte long:
        // the bytes are copied into room made once rather than appended chunk by chunk.
        qsizetype total = 0;
        for (const Arrival &chunk : arrivals)
            total += chunk.bytes.size();
        m_bytes.resize(total);
        m_ends.reserve(arrivals.size());
        qsizetype end = 0;
        for (const Arrival &chunk : arrivals) {
            std::memcpy(m_bytes.data() + end, chunk.bytes.constData(), size_t(chunk.bytes.size()));
            end += chunk.bytes.size();
            m_ends.append({end, chunk.at});
        }
    }
    const QByteArray &bytes() const { return m_bytes; }
    qint64 arrivalOf(qsizetype index) const
    {
        for (const auto &[end, at] : m_ends)
            if (index < end)
                return at;
        return m_ends.isEmpty() ? 0 : m_ends.last().second;
    }

private:
    QByteArray m_bytes;
    QList<std::pair<qsizetype, qint64>> m_ends; // chunk end offset, its arrival
};

// What the request asks of its answer.
struct Expectation
{
    explicit Expectation(const QByteArray &request)
        : address(request.size() > 0 ? quint8(request[0]) : 0),
          function(request.size() > 1 ? quint8(request[1]) : 0),
          length(expectedAnswerLength(request))
    {
    }
    bool addressAccepted(quint8 from) const
    {
        return from == address || (address == AnyAddress && function == ReadHoldingRegisters);
    }
    quint8 address;
    quint8 function;
    int length; // 0: the function implies none
};

struct Frame
{
    qsizetype at = 0;
    qsizetype length = 0;
    QByteArray bytes;
};

// A sound frame that answers what was asked: from an accepted address, the function as long as the
// request implies, or its exception.
bool answers(const Frame &frame, const Expectation &asked)
{
    const quint8 function = quint8(frame.bytes[1]);
    const bool asAsked = function == asked.function && (asked.length == 0 || frame.length == asked.length);
    return asked.addressAccepted(quint8(frame.bytes[0])) &&
           (asAsked || function == (asked.function | ExceptionFlag));
}

bool anyFrame(const Frame &, const Expectation &)
{
    return true;
}

using FrameTest = bool (*)(const Frame &, const Expectation &);

std::optional<Frame> firstSoundFrame(const QByteArray &bytes, qsizetype from, const Expectation &asked,
                                     FrameTest wanted)
{
    for (qsizetype at = from; at < bytes.size(); ++at) {
        const auto length = soundFrameAt(bytes, at);
        if (!length)
            continue;
        const Frame frame{at, *length, bytes.mid(at, *length)};
        if (wanted(frame, asked))
            return frame;
    }
    return std::nullopt;
}

bool answerStartsAt(const QByteArray &bytes, qsizetype at, const Expectation &asked)
{
    const auto length = soundFrameAt(bytes, at);
    return length && answers(Frame{at, *length, bytes.mid(at, *length)}, asked);
}

// The frame becomes the answer; what lies around it after the echo is stray.
void takeFrame(Classification &result, const Line &line, qsizetype from, const Frame &frame, qint64 writtenAt)
{
    const QByteArray &bytes = line.bytes();
    result.answer = frame.bytes;
    result.stray = bytes.mid(from, frame.at - from) + bytes.mid(frame.at + frame.length);
    result.responseTime = line.arrivalOf(frame.at + frame.length - 1) - writtenAt;
}

Outcome soundAnswerOutcome(const Classification &result, const Expectation &asked)
{
    if (quint8(result.answer[1]) == (asked.function | ExceptionFlag))
        return Outcome::Exception;
    if (!result.stray.isEmpty())
        return Outcome::StrayBytes;
    return result.echoed ? Outcome::Echo : Outcome::Normal;
}

Outcome otherFrameOutcome(const QByteArray &frame, const Expectation &asked)
{
    if (!asked.addressAccepted(quint8(frame[0])))
        return Outcome::WrongAddress;
    if (quint8(frame[1]) != asked.function)
        return Outcome::WrongFunction;
    return Outcome::Incomplete;
}

} // namespace

Classification classify(const QByteArray &request, qint64 writtenAt, const QList<Arrival> &arrivals)
{
    const Line line(arrivals);
    const QByteArray &bytes = line.bytes();
    const Expectation asked(request);
    Classification result;

    qsizetype from = 0;
    if (!request.isEmpty() && bytes.startsWith(request)) {
        // A write's answer is a copy of the request: the head is an echo only with an answer after it.
        if (asked.function != WriteSingleRegister || answerStartsAt(bytes, request.size(), asked)) {
            result.echoed = true;
            from = request.size();
        }
    }
    if (from == bytes.size()) {
        result.outcome = Outcome::NoAnswer;
        return result;
    }

    if (const auto frame = firstSoundFrame(bytes, from, asked, answers)) {
        takeFrame(result, line, from, *frame, writtenAt);
        result.outcome = soundAnswerOutcome(result, asked);
        if (result.outcome == Outcome::Exception)
            result.exceptionCode = quint8(result.answer[2]);
        return result;
    }
    if (const auto frame = firstSoundFrame(bytes, from, asked, anyFrame)) {
        const Outcome outcome = otherFrameOutcome(frame->bytes, asked);
        if (outcome != Outcome::Incomplete || frame->length < asked.length) {
            takeFrame(result, line, from, *frame, writtenAt);
            result.outcome = outcome;
            return result;
        }
    }

    // No sound frame: judge the bytes after the echo by the length their function implies.
    const QByteArray rest = bytes.mid(from);
    const bool exceptionHeader = rest.size() >= 2 && quint8(rest[1]) == (asked.function | ExceptionFlag);
    const qsizetype implied = exceptionHeader ? ExceptionAnswerLength : asked.length ? asked.length : rest.size();
    takeFrame(result, line, from, Frame{from, qMin(implied, rest.size()), rest.left(implied)}, writtenAt);
    result.outcome = rest.size() < implied ? Outcome::Incomplete : Outcome::WrongCrc;
    return result;
}

Classification classifyLate(const QByteArray &request, qint64 writtenAt, const QList<Arrival> &late)
{
    Classification result = classify(request, writtenAt, late);
    result.outcome = Outcome::Late;
    return result;
}

} // namespace modbus
