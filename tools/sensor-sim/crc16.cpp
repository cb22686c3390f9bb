/*
 * Computes the 16-bit checksum that ends each frame, one byte at a time through a 256-entry table
 * built at compile time. Appending, checking and spoiling share one layout, low byte then high
 * byte at the end of the frame, so a change of byte order must reach all three.
 */
#include "crc16.h"

#include <array>

namespace sim {

namespace {

constexpr std::array<quint16, 256> makeTable()
{
    std::array<quint16, 256> table{};
    for (unsigned index = 0; index < 256; ++index) {
        unsigned value = index;
        // Index 1 passes through 0xA001 and 0xF001 and ends as 0xC0C1 after eight rounds.
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ 0xA001u : value >> 1;
        table[index] = static_cast<quint16>(value);
    }
    return table;
}

constexpr std::array<quint16, 256> crcTable = makeTable();

} // namespace

quint16 crc16(const char *data, qsizetype size)
{
    unsigned crc = 0xFFFF;
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<quint8>(data[i]);
        crc = (crc >> 8) ^ crcTable[(crc ^ byte) & 0xFFu];
    }
    return static_cast<quint16>(crc);
}

void appendCrc(QByteArray &frame)
{
    const quint16 crc = crc16(frame);
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
}

bool hasValidCrc(const QByteArray &frame)
{
    // Three bytes is the least that holds data and a CRC.
    if (frame.size() < 3)
        return false;
    const quint16 expected = crc16(frame.constData(), frame.size() - 2);
    const auto low = static_cast<quint8>(frame.at(frame.size() - 2));
    const auto high = static_cast<quint8>(frame.at(frame.size() - 1));
    return expected == (low | (high << 8));
}

void spoilCrc(QByteArray &frame)
{
    if (frame.size() < 2)
        return;
    frame[frame.size() - 2] = static_cast<char>(~static_cast<quint8>(frame.at(frame.size() - 2)));
    frame[frame.size() - 1] = static_cast<char>(~static_cast<quint8>(frame.at(frame.size() - 1)));
}

} // namespace sim
