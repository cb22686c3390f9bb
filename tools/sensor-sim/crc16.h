// CRC-16 as used on the Modbus RTU line, private to the simulator.
// Kept separate from the main program's implementation on purpose, so that a
// mistake in one cannot hide the same mistake in the other.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace sim {

// Polynomial 0xA001 (reflected 0x8005), initial value 0xFFFF, no final XOR.
quint16 crc16(const char *data, qsizetype size);

inline quint16 crc16(const QByteArray &bytes)
{
    return crc16(bytes.constData(), bytes.size());
}

// Appends the CRC low byte first, as it travels on the wire.
void appendCrc(QByteArray &frame);

// True when the last two bytes of the frame are the CRC of the bytes before them.
bool hasValidCrc(const QByteArray &frame);

// Inverts both CRC bytes: always a different 16-bit value, so the CRC is certainly wrong rather
// than wrong with high probability.
void spoilCrc(QByteArray &frame);

} // namespace sim
