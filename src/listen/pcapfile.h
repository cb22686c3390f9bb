// A capture of what a listener heard, in the classic pcap format Wireshark and tshark read: one
// packet per RTU frame with its time, under the first of the link types pcap leaves to users
// (DLT_USER0, 147). Wireshark decodes them as Modbus RTU once that link type is mapped to its
// "mbrtu" dissector (Preferences, Protocols, DLT_USER).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace listening {

namespace pcap {
constexpr quint32 LinkTypeUser0 = 147;
constexpr quint32 SnapLength = 65535;
// The file's header: magic (microsecond times), version 2.4, UTC, the snap length, the link type;
// in this machine's byte order, which readers tell from the magic.
QByteArray fileHeader();
// One packet: its time (nanoseconds since the Unix epoch, kept to microseconds) and the frame.
QByteArray packet(const QByteArray &frame, qint64 unixNs);
} // namespace pcap

class PcapWriter
{
public:
    // Creates or empties path and writes the header; false with the reason when it cannot.
    bool open(const QString &path, QString *error);
    bool isOpen() const { return m_file.isOpen(); }
    // Written at once, so that a capture read while listening goes on holds every frame so far.
    bool write(const QByteArray &frame, qint64 unixNs);
    void close() { m_file.close(); }

private:
    QFile m_file;
};

} // namespace listening
