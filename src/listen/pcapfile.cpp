/*
 * Builds pcap headers and packet records as bytes, and writes them to a file. Opening puts the
 * header down first; each later write appends one record and fails unless the file is open.
 */
#include "pcapfile.h"

#include <cstring>

namespace listening {
namespace pcap {
namespace {

// Callers name T outright, since its size is the field's width in the file.
template<typename T>
void append(QByteArray &bytes, T value)
{
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes.append(raw, sizeof value);
}

} // namespace

QByteArray fileHeader()
{
    QByteArray header;
    append<quint32>(header, 0xA1B2C3D4);
    append<quint16>(header, 2);
    append<quint16>(header, 4);
    append<qint32>(header, 0); // times are UTC
    append<quint32>(header, 0);
    append<quint32>(header, SnapLength);
    append<quint32>(header, LinkTypeUser0);
    return header;
}

QByteArray packet(const QByteArray &frame, qint64 unixNs)
{
    const qint64 micros = unixNs / 1000;
    // A 70000-byte frame would keep 65535 bytes here, while the next length field still says
    // 70000.
    const quint32 length = quint32(qMin<qsizetype>(frame.size(), SnapLength));
    QByteArray bytes;
    // 1500000123456 ns gives 1500000123 µs, stored as 1500 s and 123 µs.
    append<quint32>(bytes, quint32(micros / 1000000));
    append<quint32>(bytes, quint32(micros % 1000000));
    append<quint32>(bytes, length);
    append<quint32>(bytes, quint32(frame.size()));
    bytes.append(frame.constData(), length);
    return bytes;
}

} // namespace pcap

bool PcapWriter::open(const QString &path, QString *error)
{
    // QFile must be closed before it takes another name.
    m_file.close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = m_file.errorString();
        return false;
    }
    const QByteArray header = pcap::fileHeader();
    // Flushing makes a buffered write's failure show now.
    if (m_file.write(header) != header.size() || !m_file.flush()) {
        *error = m_file.errorString();
        m_file.close();
        return false;
    }
    return true;
}

bool PcapWriter::write(const QByteArray &frame, qint64 unixNs)
{
    const QByteArray packet = pcap::packet(frame, unixNs);
    return m_file.isOpen() && m_file.write(packet) == packet.size() && m_file.flush();
}

} // namespace listening
