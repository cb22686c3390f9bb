// What happened to one request on the line: given the request, when its write completed and the
// bytes that came back with their arrival times, says whether a proper answer came and if not why.
// Pure values in and out; the window's line monitor and kt-sensor share it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <optional>

namespace modbus {

// The sensor answers a read sent to this address whatever its own, from its own address.
constexpr quint8 AnyAddress = 250;

// Times are whatever monotonic clock the caller reads (nanoseconds from QElapsedTimer::nsecsElapsed()
// suit); the classifier only subtracts them, so a response time comes back in the same unit.
struct Arrival
{
    QByteArray bytes;
    qint64 at = 0; // when the last byte of this chunk was read
};

enum class Outcome {
    Normal,        // the whole answer, CRC right, address and function as asked
    NoAnswer,      // nothing came (apart from an echo, see echoed)
    Incomplete,    // fewer bytes than the function implies
    WrongCrc,      // enough bytes, but no frame among them carries a right CRC
    WrongAddress,  // a sound frame from another address
    WrongFunction, // a sound frame from the right address with another function
    Exception,     // the function with its high bit set: the slave refused, see exceptionCode
    Echo,          // the request's own bytes came back first, then a normal answer
    StrayBytes,    // a normal answer with bytes before or after it
    Late,          // bytes after the transaction was closed (classifyLate only)
};

struct Classification
{
    Outcome outcome = Outcome::NoAnswer;
    quint8 exceptionCode = 0; // Outcome::Exception: the code byte (1 illegal function, 2 address...)
    bool echoed = false;      // a copy of the request headed the bytes and was set aside
    // The frame taken as the answer: the sound frame when there is one, otherwise the bytes the
    // function's length covers (Incomplete, WrongCrc). Empty for NoAnswer.
    QByteArray answer;
    QByteArray stray;                    // every byte that is neither the echo nor the answer
    std::optional<qint64> responseTime;  // write completion to the answer's last byte
};

// Classifies the bytes that arrived for request while its transaction was open. writtenAt is when
// the request's last byte left (the write's completion).
//
// Precedence, first match wins:
//  1. A copy of the request at the head is set aside as an echo (echoed = true). For function 6
//     the answer itself is such a copy, so the head counts as an echo only when more bytes follow.
//  2. Nothing else arrived: NoAnswer.
//  3. A sound frame (CRC right, length its own header implies) from an acceptable address with the
//     request's function, as long as the request implies: Normal, or StrayBytes when other bytes
//     came before or after it, or Echo when the only irregularity is the echo. The same frame
//     with the function's high bit set: Exception, whatever else arrived around it.
//     An acceptable address is the request's own, or any address when a read went to 250.
//  4. Otherwise the first sound frame of any kind: WrongAddress when its address is not
//     acceptable, else WrongFunction when its function is another, else Incomplete (a read answer
//     holding fewer registers than asked).
//  5. Otherwise, the bytes after the echo: Incomplete when fewer than the function implies
//     (five for an exception header), else WrongCrc.
// A request whose function implies no length (neither 3 nor 6) takes all that arrived as its answer.
Classification classify(const QByteArray &request, qint64 writtenAt, const QList<Arrival> &arrivals);

// Whether the answer is usable: the values asked for are in it, whatever came around it.
constexpr bool isSoundAnswer(Outcome outcome)
{
    return outcome == Outcome::Normal || outcome == Outcome::Echo || outcome == Outcome::StrayBytes;
}

// Whether a sound frame decided the outcome, so that bytes still to come cannot change it for the
// better: a caller may close the transaction at once. Noise, short answers and CRC errors may yet
// be followed by a sound answer, and wait for the timeout.
constexpr bool decidedByWholeFrame(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Normal:
    case Outcome::Echo:
    case Outcome::StrayBytes:
    case Outcome::Exception:
    case Outcome::WrongAddress:
    case Outcome::WrongFunction:
        return true;
    default:
        return false;
    }
}

// Bytes that arrived after the caller closed request's transaction (its answer was complete, the
// answer timeout passed, or the next request went out). The outcome is always Late; answer and
// responseTime are filled as classify would fill them when the late bytes hold the answer, so the
// caller can say how much longer the timeout would have had to be.
Classification classifyLate(const QByteArray &request, qint64 writtenAt, const QList<Arrival> &late);

} // namespace modbus
