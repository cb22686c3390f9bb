#include "requestframer.h"

#include "crc16.h"

namespace sim {

int RequestFramer::requestLength(quint8 function)
{
    switch (function) {
    case 0x03: // read holding registers: address, count
    case 0x06: // write single register: address, value
        return 8;
    default:
        // The sensor only knows 3 and 6. Guessing a longer length from a byte that
        // may well be noise would hold back the answer to the next real request, so
        // anything else is taken as 8 bytes and, if its CRC fits, refused as an
        // illegal function.
        return 8;
    }
}

QByteArray RequestFramer::nextRequest(QByteArray *discarded)
{
    while (m_buffer.size() >= 2) {
        const int length = requestLength(static_cast<quint8>(m_buffer.at(1)));
        if (m_buffer.size() < length)
            return {};
        const QByteArray candidate = m_buffer.left(length);
        if (hasValidCrc(candidate)) {
            m_buffer.remove(0, length);
            return candidate;
        }
        // Slide by one byte only: a real request may start anywhere inside the
        // damaged bytes.
        if (discarded)
            discarded->append(m_buffer.at(0));
        m_buffer.remove(0, 1);
    }
    return {};
}

} // namespace sim
