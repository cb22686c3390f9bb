// CRC-16/MODBUS for tests, computed bit by bit and written apart from the program's table-driven
// code, so that expected frames never come from the code under test.
#pragma once

#include <QByteArray>
#include <QtGlobal>

inline quint16 referenceCrc16(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// The bytes as they go on the line: followed by their CRC, low byte first.
inline QByteArray withReferenceCrc(QByteArray frame)
{
    const quint16 crc = referenceCrc16(frame);
    return frame.append(char(crc & 0xFF)).append(char(crc >> 8));
}
