// CRC-16/MODBUS (polynomial 0xA001 reflected, initial 0xFFFF), a byte at a time from a table of the
// bitwise steps. Returns the plain value, as libmodbus does; the frame code appends it low byte first.
#pragma once

#include <QByteArray>
#include <QtGlobal>

// The CRC of the first length bytes (0x4B37 for "123456789").
quint16 crc16(const QByteArray &bytes, int length);

// The CRC of the whole array; over a frame that carries its CRC it is 0.
quint16 crc16Value(const QByteArray &bytes);
