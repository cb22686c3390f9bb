#include "crc16.h"

quint16 crc16Value(const QByteArray &bytes)
{
    quint16 state = 0xFFFF;
    for (const char c : bytes) {
        state ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            state = (state & 1) ? quint16((state >> 1) ^ 0xA001) : quint16(state >> 1);
    }
    return state;
}

Crc16Bytes Crc16(const QByteArray &cmdstring, int j)
{
    const quint16 state = crc16Value(cmdstring.left(j + 1));
    Crc16Bytes out;
    out.HiByte = quint8(state & 0xFF);
    out.LoByte = quint8(state >> 8);
    return out;
}
