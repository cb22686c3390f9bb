// Any text where a port may be written (kt-sensor's --port, the logger's port key, a ports/comN
// line), through the network address parser and the COMn parse: nothing crashes, an address that
// parses reads back from its own text as the same address, with a port from 1 to 65535 and a host
// free of spaces and control characters, and a COMn that parses is one of COM1 to COM16.
#include "fuzzcheck.h"
#include "networkaddress.h"
#include "portmap.h"

#include <QString>

#include <cstdint>

namespace {

bool plainHost(const QString &host)
{
    if (host.isEmpty())
        return false;
    for (const QChar c : host)
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    QString error;
    const std::optional<NetworkAddress> address = parseNetworkAddress(text, &error);
    if (address) {
        FUZZ_CHECK(looksLikeNetworkAddress(text));
        FUZZ_CHECK(address->port >= 1);
        FUZZ_CHECK(plainHost(address->host));
        const QString written = address->text();
        const std::optional<NetworkAddress> again = parseNetworkAddress(written);
        FUZZ_CHECK(again);
        FUZZ_CHECK(again->framing == address->framing && again->host == address->host &&
                   again->port == address->port);
        FUZZ_CHECK(again->text() == written);
    } else {
        FUZZ_CHECK(!error.isEmpty());
    }

    const std::optional<int> number = parsePortName(text, &error);
    FUZZ_CHECK(!number || looksLikePortName(text));
    if (number) {
        FUZZ_CHECK(*number >= FirstPortNumber && *number <= LastPortNumber);
        FUZZ_CHECK(parsePortName(QStringLiteral("COM%1").arg(*number)) == number);
    } else {
        FUZZ_CHECK(!error.isEmpty());
    }
    // A port name is never an address, and what is neither opens as written; no home is looked in
    // for a name refused.
    FUZZ_CHECK(!(number && address));
    if (!looksLikePortName(text))
        FUZZ_CHECK(deviceForPortName(text, QString()) == text);
    else if (!number)
        FUZZ_CHECK(!deviceForPortName(text, QString()));
    return 0;
}
