// How many bytes a Modbus RTU answer to one of our requests holds, reckoned as libmodbus reckons it:
// the header (address, function), what the function carries, and the two CRC bytes.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace modbus {

constexpr quint8 ReadHoldingRegisters = 0x03;
constexpr quint8 WriteSingleRegister = 0x06;
// A slave that refuses a request answers with the function's high bit set and a code.
constexpr quint8 ExceptionFlag = 0x80;

// The longest Modbus RTU frame: address, a PDU of at most 253 bytes, CRC.
constexpr int MaxFrameLength = 256;

// Function 3: address, function, byte count, two bytes per register, CRC.
constexpr int readAnswerLength(int registerCount)
{
    return 3 + 2 * registerCount + 2;
}
// Function 6: the request comes back whole (address, function, register, value, CRC).
constexpr int WriteAnswerLength = 8;
// An exception: address, function | 0x80, code, CRC.
constexpr int ExceptionAnswerLength = 5;

// The length the request's function implies, or 0 when the request is too short to tell or its
// function is neither 3 nor 6.
inline int expectedAnswerLength(const QByteArray &request)
{
    if (request.size() < 6)
        return 0;
    switch (quint8(request[1])) {
    case ReadHoldingRegisters:
        return readAnswerLength(quint8(request[4]) << 8 | quint8(request[5]));
    case WriteSingleRegister:
        return WriteAnswerLength;
    default:
        return 0;
    }
}

} // namespace modbus
