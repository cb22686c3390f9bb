/*
 * Reads Modbus frames at fixed offsets, address at 0 and function at 1, and turns them into one
 * line of text. A read answer does not name its registers, so describeAnswer() takes the first one
 * from the request, while a write answer carries its own register and value. The helpers index
 * without checking, so the public functions test the lengths first.
 */
#include "framedescriber.h"

#include "answerlength.h"
#include "busaddress.h"
#include "measurementdecoder.h"
#include "traffictexts.h"

#include <QStringList>

namespace framedescriber {
namespace {

// The value boxes the window shows: a word that lands in one of these is a measurement.
constexpr int MoistureBox = 0;
constexpr int TemperatureBox = 1;

int byteAt(const QByteArray &frame, int index)
{
    // char may be signed: without the cast, 0xC8 would come out as -56 instead of 200 and spoil
    // the OR in wordAt().
    return quint8(frame[index]);
}

int wordAt(const QByteArray &frame, int index)
{
    // High byte first, so 01 2C reads as 300.
    return byteAt(frame, index) << 8 | byteAt(frame, index + 1);
}

bool isAddressRead(const QByteArray &request)
{
    return byteAt(request, 0) == busaddress::AnyAddress && byteAt(request, 1) == modbus::ReadHoldingRegisters;
}

// Words of a read answer: those that fill the moisture and temperature boxes named as the boxes
// show them (the window's own decoder, so the log never disagrees with the boxes), the rest by
// register number and value.
QString describeReadWords(const QByteArray &answer, const QByteArray &request)
{
    const int firstRegister = wordAt(request, 2);
    const auto words = decodeMeasurement(answer, firstRegister);
    // Trusts neither length alone: the declared byte count is capped by what arrived, less
    // address, function, count and two CRC bytes. With 4 declared, 9 bytes give two words and 7
    // bytes give one.
    const int wholeWords = qMin(byteAt(answer, 2), int(answer.size()) - 5) / 2;
    QStringList parts;
    for (const DecodedWord &word : words) {
        // Keeps wordAt() below from reading past the data; stopping instead of skipping relies on
        // the words coming in rising order.
        if (word.runningIndex >= wholeWords)
            break;
        if (word.box == MoistureBox)
            parts << traffictexts::moistureValue(word.text);
        else if (word.box == TemperatureBox)
            parts << traffictexts::temperatureValue(word.text);
        else
            parts << traffictexts::registerValue(firstRegister + word.runningIndex,
                                                 wordAt(answer, 3 + 2 * word.runningIndex));
    }
    return parts.join(QStringLiteral("  "));
}

} // namespace

QString describeRequest(const QByteArray &request)
{
    if (request.size() < 6)
        return QString();
    const int address = byteAt(request, 0);
    const int reg = wordAt(request, 2);
    const int value = wordAt(request, 4);
    switch (byteAt(request, 1)) {
    case modbus::ReadHoldingRegisters:
        return isAddressRead(request) ? traffictexts::readAddressRequest()
                                      : traffictexts::readRequest(address, reg, value);
    case modbus::WriteSingleRegister:
        return reg == busaddress::ChangeRegister ? traffictexts::changeAddressRequest(address, value)
                                                 : traffictexts::writeRequest(address, reg, value);
    default:
        return QString();
    }
}

QString describeAnswer(const QByteArray &answer, const QByteArray &request)
{
    // Five bytes are the shortest exception answer: address, function, code and CRC.
    if (answer.size() < 5 || request.size() < 6)
        return QString();
    const int function = byteAt(answer, 1);
    // Tested before the switch because an exception repeats the function with its high bit set,
    // 0x83 for a read, which would match no case.
    if (function & modbus::ExceptionFlag)
        return traffictexts::exceptionText(quint8(byteAt(answer, 2)));
    switch (function) {
    case modbus::ReadHoldingRegisters:
        // The request named no particular device, so the answer's own address byte is the result.
        if (isAddressRead(request))
            return traffictexts::addressAnswer(byteAt(answer, 0));
        return describeReadWords(answer, request);
    case modbus::WriteSingleRegister:
        // The value word ends at offset 5, one byte beyond what the first check guarantees.
        if (answer.size() < 6)
            return QString();
        if (wordAt(answer, 2) == busaddress::ChangeRegister)
            return traffictexts::addressChanged(wordAt(answer, 4));
        return traffictexts::writeConfirmed(byteAt(answer, 0), wordAt(answer, 2), wordAt(answer, 4));
    default:
        return QString();
    }
}

} // namespace framedescriber
