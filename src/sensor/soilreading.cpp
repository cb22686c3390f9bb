/*
 * Finds moisture and temperature in an answer by working out from the request which register each
 * word belongs to. The request supplies start and count, the answer its byte count and data; each
 * value is looked up separately, so one may be absent.
 */
#include "soilreading.h"

#include "numbers.h"

namespace {

constexpr int MoistureRegister = 0;
constexpr int TemperatureRegister = 1;
constexpr quint8 ReadHoldingRegisters = 3;

quint16 wordAt(const QByteArray &bytes, int at)
{
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

// The word of register reg in an answer to a read from start of count registers, when it came.
std::optional<quint16> registerWord(const QByteArray &answer, int start, int count, int reg)
{
    const int index = reg - start;
    if (index < 0 || index >= count)
        return std::nullopt;
    const int at = 3 + 2 * index;
    // Both the bytes received and the announced byte count must cover the word: index 1 needs
    // seven bytes and a byte count of at least 4.
    if (at + 1 >= answer.size() || 2 * index + 1 >= quint8(answer[2]))
        return std::nullopt;
    return wordAt(answer, at);
}

} // namespace

QString SoilReading::text(qint32 centi)
{
    return numbers::displayPattern(centi, "#00.00");
}

std::optional<SoilReading> soilReading(const QByteArray &request, const QByteArray &answer)
{
    if (request.size() < 6 || quint8(request[1]) != ReadHoldingRegisters || answer.size() < 3)
        return std::nullopt;
    const int start = wordAt(request, 2);
    const int count = wordAt(request, 4);
    SoilReading reading;
    if (const auto word = registerWord(answer, start, count, MoistureRegister))
        reading.moistureCenti = *word;
    // Two's complement above the threshold: 65226 becomes -310, shown as -03.10.
    if (const auto word = registerWord(answer, start, count, TemperatureRegister))
        reading.temperatureCenti = *word > 30000 ? qint32(*word) - 65536 : qint32(*word);
    if (!reading.moistureCenti && !reading.temperatureCenti)
        return std::nullopt;
    return reading;
}
