#include "soundframe.h"

#include "answerlength.h"
#include "crc16.h"

namespace modbus {

qsizetype frameLengthAt(const QByteArray &bytes, qsizetype at)
{
    const qsizetype left = bytes.size() - at;
    if (left < 2)
        return left;
    const quint8 function = quint8(bytes[at + 1]);
    if (function & ExceptionFlag)
        return ExceptionAnswerLength;
    switch (function) {
    case 0x01: case 0x02: case 0x03: case 0x04:
        return left < 3 ? 3 : 5 + quint8(bytes[at + 2]); // without the count, one more than is here
    case 0x05: case 0x06: case 0x0F: case 0x10:
        return WriteAnswerLength;
    default:
        // No layout to go by: the rest of what arrived, as far as a frame can reach.
        return qMin(left, qsizetype(MaxFrameLength));
    }
}

std::optional<qsizetype> soundFrameAt(const QByteArray &bytes, qsizetype at)
{
    const qsizetype length = frameLengthAt(bytes, at);
    if (!closesWithCrc(bytes, at, length))
        return std::nullopt;
    return length;
}

bool closesWithCrc(const QByteArray &bytes, qsizetype at, qsizetype length)
{
    if (length < 4 || at + length > bytes.size())
        return false;
    const quint16 sent = quint16(quint8(bytes[at + length - 2]) | quint8(bytes[at + length - 1]) << 8);
    // The bytes in place: the classifier tries every position of every arrival, so no copy is made.
    return crc16(QByteArray::fromRawData(bytes.constData() + at, length - 2), int(length - 2)) == sent;
}

} // namespace modbus
