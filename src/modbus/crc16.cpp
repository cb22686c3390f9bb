#include "crc16.h"

#include <array>

namespace {

// The state after shifting one byte's eight bits through the polynomial, for each byte value: a
// byte then costs one look-up instead of eight shifts.
constexpr std::array<quint16, 256> byteSteps()
{
    std::array<quint16, 256> steps{};
    for (int value = 0; value < 256; ++value) {
        quint16 state = quint16(value);
        for (int bit = 0; bit < 8; ++bit)
            state = (state & 1) ? quint16((state >> 1) ^ 0xA001) : quint16(state >> 1);
        steps[size_t(value)] = state;
    }
    return steps;
}

constexpr std::array<quint16, 256> ByteSteps = byteSteps();

} // namespace

quint16 crc16(const QByteArray &bytes, int length)
{
    quint16 state = 0xFFFF;
    for (int i = 0; i < length && i < bytes.size(); ++i)
        state = quint16((state >> 8) ^ ByteSteps[(state ^ quint8(bytes[i])) & 0xFF]);
    return state;
}

quint16 crc16Value(const QByteArray &bytes)
{
    return crc16(bytes, int(bytes.size()));
}
