// A request and any bytes after it, up to a few KiB in arrivals of any length, through the
// transaction classifier: nothing crashes, the answer and the stray bytes are the bytes that
// arrived after any echo, the answer whole among them and the stray bytes the rest in order, and a
// Normal answer is a whole frame from the address asked, with the function asked and a right CRC
// (checked bit by bit here, apart from the program's table).
#include "fuzzcheck.h"
#include "referencecrc.h"
#include "transactionclassifier.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace {

bool closesUnderCrc(const QByteArray &frame)
{
    return frame.size() >= 4 && withReferenceCrc(frame.left(frame.size() - 2)) == frame;
}

// Whether stray is what of rest lies around one place of answer in it.
bool strayIsTheRest(const QByteArray &rest, const QByteArray &answer, const QByteArray &stray)
{
    if (answer.size() + stray.size() != rest.size())
        return false;
    for (qsizetype at = rest.indexOf(answer); at >= 0; at = rest.indexOf(answer, at + 1)) {
        if (stray == rest.left(at) + rest.mid(at + answer.size()))
            return true;
        if (answer.isEmpty())
            break;
    }
    return false;
}

} // namespace

// The input: six bytes of the request (address, function, start high and low, count high and
// low; its CRC is added here), then arrivals, each a byte of length, a byte of the gap before it
// and its bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 6)
        return 0;
    const QByteArray request = withReferenceCrc(QByteArray(reinterpret_cast<const char *>(data), 6));
    constexpr qint64 WrittenAt = 1000;
    qint64 now = WrittenAt;
    QList<modbus::Arrival> arrivals;
    QByteArray all;
    for (size_t at = 6; at + 2 <= size;) {
        const size_t length = data[at];
        now += qint64(data[at + 1]) * 100000;
        at += 2;
        const QByteArray bytes(reinterpret_cast<const char *>(data + at),
                               qsizetype(std::min(length, size - at)));
        at += size_t(bytes.size());
        arrivals.append({bytes, now});
        all += bytes;
    }

    const modbus::Classification result = modbus::classify(request, WrittenAt, arrivals);
    const qsizetype from = result.echoed ? request.size() : 0;
    if (result.echoed)
        FUZZ_CHECK(all.startsWith(request));
    if (result.outcome == modbus::Outcome::NoAnswer) {
        FUZZ_CHECK(all.size() == from && result.answer.isEmpty() && result.stray.isEmpty());
    } else {
        FUZZ_CHECK(!result.answer.isEmpty());
        FUZZ_CHECK(strayIsTheRest(all.mid(from), result.answer, result.stray));
        FUZZ_CHECK(result.responseTime && *result.responseTime >= 0 &&
                   *result.responseTime <= now - WrittenAt);
    }
    if (result.outcome == modbus::Outcome::Normal) {
        FUZZ_CHECK(result.stray.isEmpty() && !result.echoed);
        FUZZ_CHECK(closesUnderCrc(result.answer));
        const quint8 address = quint8(request[0]);
        FUZZ_CHECK(quint8(result.answer[0]) == address || address == modbus::AnyAddress);
        FUZZ_CHECK(result.answer[1] == request[1]);
        // A read answer's length is its byte count's; a write's answer is as long as its request
        // (whether it repeats it is for the caller to judge).
        if (request[1] == 3)
            FUZZ_CHECK(result.answer.size() == 5 + quint8(result.answer[2]));
        if (request[1] == 6)
            FUZZ_CHECK(result.answer.size() == request.size());
    }

    // Bytes after the transaction closed are judged the same way, only called late.
    const modbus::Classification late = modbus::classifyLate(request, WrittenAt, arrivals);
    FUZZ_CHECK(late.outcome == modbus::Outcome::Late);
    FUZZ_CHECK(late.answer == result.answer && late.stray == result.stray);
    return 0;
}
