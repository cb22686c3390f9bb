// Any bytes after a request, in pieces of any length, through the line's exchange: it keeps at most
// its limit and counts the rest, takes nothing once closed, closes as soon as a whole frame
// decides and never earlier (the classifier over everything kept would say the same at every
// step), and its verdict's answer and stray bytes come from what it kept.
#include "exchange.h"
#include "fuzzcheck.h"
#include "requestframe.h"

#include <QByteArray>

#include <cstdint>

namespace {

QByteArray keptBytes(const Exchange &exchange)
{
    QByteArray bytes;
    for (const modbus::Arrival &arrival : exchange.arrivals())
        bytes += arrival.bytes;
    return bytes;
}

} // namespace

// The input: a head of three bytes (the request's address, its function, 3 or 6, and whether the
// adapter is known to echo), then pieces, each a length byte and its bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const quint8 function = data[1] & 1 ? 0x06 : 0x03;
    const QByteArray request = buildRequestFrame({data[0], function, 0, 0, 0, quint8(1 + data[0] % 8)});
    const bool echoExpected = data[2] & 1;
    Exchange exchange;
    exchange.begin(request, 0, 1000, Exchange::Until::Decided, echoExpected);
    qint64 at = 0;
    qsizetype given = 0;
    for (size_t i = 3; i < size;) {
        const size_t length = qMin<size_t>(data[i++], size - i);
        const QByteArray piece(reinterpret_cast<const char *>(data + i), qsizetype(length));
        i += length;
        const bool wasOpen = exchange.isOpen();
        const qsizetype before = exchange.received();
        exchange.arrive(piece, ++at);
        if (!wasOpen) {
            FUZZ_CHECK(exchange.received() == before);
            continue;
        }
        given += piece.size();
        FUZZ_CHECK(exchange.received() == given);
        const QByteArray kept = keptBytes(exchange);
        FUZZ_CHECK(kept.size() <= Exchange::KeptLimit);
        FUZZ_CHECK(exchange.dropped() == given - kept.size());
        // Still open: nothing kept decides yet. Closed without a limit reached: something does.
        const modbus::Classification whole = modbus::classify(request, 0, {{kept, at}});
        const bool writeEchoAlone = echoExpected && function == 0x06 && !whole.echoed && whole.answer == request;
        const bool decides = modbus::decidedByWholeFrame(whole.outcome) && !writeEchoAlone;
        if (exchange.isOpen())
            FUZZ_CHECK(!decides);
        else
            FUZZ_CHECK(decides == exchange.decided());
    }
    exchange.close();
    const modbus::Classification verdict = exchange.verdict();
    const QByteArray kept = keptBytes(exchange);
    FUZZ_CHECK(verdict.answer.size() <= modbus::MaxFrameLength);
    FUZZ_CHECK(verdict.answer.isEmpty() || kept.contains(verdict.answer));
    FUZZ_CHECK(verdict.stray.size() <= kept.size());
    FUZZ_CHECK(exchange.dropped() == 0 || verdict.outcome != modbus::Outcome::Normal);
    return 0;
}
