// Any bytes on a bus, in any reads at any times, through the listener's core: nothing crashes,
// every byte read comes out in exactly one frame and in order, a frame taken as whole closes under
// its CRC (checked bit by bit here, apart from the program's table), and the tally counts one
// request per exchange.
#include "buslistener.h"
#include "fuzzcheck.h"
#include "referencecrc.h"

#include <QByteArray>

#include <cstdint>

namespace {

bool closesUnderCrc(const QByteArray &frame)
{
    if (frame.size() < 4)
        return false;
    const quint16 sent = quint16(quint8(frame[frame.size() - 2]) | quint8(frame[frame.size() - 1]) << 8);
    return referenceCrc16(frame.left(frame.size() - 2)) == sent;
}

} // namespace

// The input: a byte choosing the rate, then reads, each a byte of length (up to 63), a byte of the
// gap before it in tenths of a millisecond times 4, and its bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const int Rates[] = {1200, 9600, 19200, 115200};
    listening::BusListener listener(Rates[data[0] % 4], 20 + data[0]);
    QByteArray fed, cut;
    qint64 exchanges = 0;
    const auto take = [&](const listening::Heard &heard) {
        for (const listening::HeardFrame &frame : heard.frames) {
            cut += frame.bytes;
            FUZZ_CHECK(!frame.bytes.isEmpty());
            if (frame.sound())
                FUZZ_CHECK(closesUnderCrc(frame.bytes));
        }
        for (const listening::HeardExchange &exchange : heard.exchanges) {
            FUZZ_CHECK((exchange.kind == listening::HeardKind::Unasked) == exchange.request.isEmpty());
            if (exchange.kind == listening::HeardKind::Exchange)
                ++exchanges;
        }
    };

    qint64 now = 0;
    for (size_t at = 1; at + 2 <= size;) {
        const size_t length = data[at] % 64;
        now += qint64(data[at + 1]) * 400000;
        at += 2;
        const QByteArray read(reinterpret_cast<const char *>(data + at), qsizetype(std::min(length, size - at)));
        at += size_t(read.size());
        take(listener.tick(now));
        take(listener.feed(read, now));
        fed += read;
    }
    take(listener.finish());
    FUZZ_CHECK(cut == fed);
    quint64 requests = 0;
    for (const auto &[address, tally] : listener.tallies())
        requests += tally.counts.requests;
    FUZZ_CHECK(requests == quint64(exchanges));
    return 0;
}
