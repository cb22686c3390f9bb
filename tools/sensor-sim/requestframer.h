// Cuts the byte stream arriving from the line into request frames.
// Frames are found by their length and CRC, never by gaps in time, so the
// simulator behaves the same however the pty or the OS chops up the bytes.
#pragma once

#include <QByteArray>

namespace sim {

class RequestFramer
{
public:
    void append(const QByteArray &bytes) { m_buffer.append(bytes); }

    // Returns the next request with a valid CRC, or an empty array when more bytes
    // are needed. Bytes thrown away on the way (noise, damaged frames) are appended
    // to *discarded.
    QByteArray nextRequest(QByteArray *discarded);

private:
    static int requestLength(quint8 function);

    QByteArray m_buffer;
};

} // namespace sim
