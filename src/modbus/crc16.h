// CRC-16/MODBUS of a request frame, computed bit by bit.
// The frame carries the CRC low byte first; the two result fields keep the names the frame code has
// always used for them, so HiByte holds the CRC's LOW byte (sent first) and LoByte its HIGH byte.
#pragma once

#include <QByteArray>
#include <QtGlobal>

struct Crc16Bytes
{
    quint8 HiByte = 0; // bits 0-7 of the CRC: frame byte 6
    quint8 LoByte = 0; // bits 8-15 of the CRC: frame byte 7
};

// CRC over bytes 0..j inclusive of cmdstring (every request passes j = 5).
Crc16Bytes Crc16(const QByteArray &cmdstring, int j);

// The plain 16-bit CRC value over the whole array (0x4B37 for "123456789").
quint16 crc16Value(const QByteArray &bytes);
