/*
 * Wraps RTU frames for Modbus TCP and cuts the returning byte stream back into RTU frames with a
 * freshly computed CRC. The master sends each request under a new identifier and remembers it as
 * awaited. Arriving bytes gather in the stream until next() finds a whole ADU, and take() marks
 * the one whose identifier matches. Once the stream breaks, it yields nothing until restart()
 * clears it.
 */
#include "mbap.h"

#include "crc16.h"

namespace modbus {
namespace {

constexpr int MaxUnitAndPdu = 254; // a 253-byte PDU and the unit identifier

void putWord(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

quint16 wordAt(const QByteArray &bytes, qsizetype at)
{
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

} // namespace

std::optional<QByteArray> mbapFromRtu(const QByteArray &rtuFrame, quint16 transactionId)
{
    if (rtuFrame.size() < 4)
        return std::nullopt;
    // An 8-byte request leaves 6 bytes here, so the length field says 6 and the ADU takes 12.
    const QByteArray unitAndPdu = rtuFrame.left(rtuFrame.size() - 2);
    QByteArray adu;
    adu.reserve(6 + unitAndPdu.size());
    putWord(adu, transactionId);
    putWord(adu, 0);
    putWord(adu, quint16(unitAndPdu.size()));
    adu += unitAndPdu;
    return adu;
}

std::optional<MbapAdu> MbapStream::next()
{
    if (m_broken || m_buffer.size() < MbapHeaderLength)
        return std::nullopt;
    const quint16 protocol = wordAt(m_buffer, 2);
    const quint16 length = wordAt(m_buffer, 4);
    if (protocol != 0 || length < 2 || length > MaxUnitAndPdu) {
        m_broken = true;
        // Copied before the buffer is cleared; the size check above ensures all seven bytes are
        // there.
        m_brokenHeader = m_buffer.left(MbapHeaderLength);
        m_buffer.clear();
        return std::nullopt;
    }
    // The length counts from the unit identifier at byte 6, so a length of 5 makes an ADU of 11
    // bytes.
    const qsizetype whole = 6 + length;
    if (m_buffer.size() < whole)
        return std::nullopt;
    MbapAdu adu;
    adu.transactionId = wordAt(m_buffer, 0);
    adu.wire = m_buffer.left(whole);
    adu.rtuFrame = m_buffer.mid(6, length);
    const quint16 crc = crc16Value(adu.rtuFrame);
    adu.rtuFrame.append(char(crc & 0xFF));
    adu.rtuFrame.append(char(crc >> 8));
    m_buffer.remove(0, whole);
    return adu;
}

void MbapStream::clear()
{
    m_buffer.clear();
    m_brokenHeader.clear();
    m_broken = false;
}

std::optional<QByteArray> MbapMaster::request(const QByteArray &rtuFrame)
{
    const quint16 id = m_lastId == 0xFFFF ? 1 : quint16(m_lastId + 1);
    auto adu = mbapFromRtu(rtuFrame, id);
    if (!adu)
        return std::nullopt;
    m_lastId = id;
    m_awaited = id;
    return adu;
}

QList<MbapMaster::Arrived> MbapMaster::take(const QByteArray &bytes)
{
    QList<Arrived> arrived;
    m_stream.append(bytes);
    while (auto adu = m_stream.next()) {
        const bool answer = m_awaited && adu->transactionId == *m_awaited;
        if (answer)
            m_awaited.reset();
        arrived.append({std::move(*adu), answer});
    }
    return arrived;
}

void MbapMaster::restart()
{
    m_stream.clear();
    m_awaited.reset();
}

} // namespace modbus
