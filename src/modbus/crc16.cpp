#include "crc16.h"

quint16 crc16(const QByteArray &bytes, int length)
{
    quint16 state = 0xFFFF;
    for (int i = 0; i < length && i < bytes.size(); ++i) {
        state ^= quint8(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            state = (state & 1) ? quint16((state >> 1) ^ 0xA001) : quint16(state >> 1);
    }
    return state;
}

quint16 crc16Value(const QByteArray &bytes)
{
    return crc16(bytes, int(bytes.size()));
}
