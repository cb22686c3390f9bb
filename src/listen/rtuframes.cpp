#include "rtuframes.h"

#include "answerlength.h"
#include "soundframe.h"

namespace listening {

std::optional<qsizetype> requestLengthAt(const QByteArray &bytes, qsizetype at)
{
    const qsizetype left = bytes.size() - at;
    if (left < 2)
        return std::nullopt;
    switch (quint8(bytes[at + 1])) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x08:
        return 8; // address, function, two words, CRC
    case 0x07: case 0x0B: case 0x0C: case 0x11:
        return 4; // address, function, CRC
    case 0x0F: case 0x10:
        // address, function, start, count, byte count, the bytes, CRC; without the byte count, one
        // more than is here
        return left < 7 ? qsizetype(7) : 9 + quint8(bytes[at + 6]);
    default:
        return std::nullopt;
    }
}

std::optional<qsizetype> answerLengthAt(const QByteArray &bytes, qsizetype at)
{
    const qsizetype left = bytes.size() - at;
    if (left < 2)
        return std::nullopt;
    const quint8 function = quint8(bytes[at + 1]);
    if (function & modbus::ExceptionFlag)
        return modbus::ExceptionAnswerLength;
    switch (function) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x0F: case 0x10:
        return modbus::frameLengthAt(bytes, at);
    default:
        return std::nullopt;
    }
}

} // namespace listening
