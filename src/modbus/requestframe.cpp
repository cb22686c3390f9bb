#include "requestframe.h"

#include "crc16.h"

QByteArray buildRequestFrame(const FrameHead &head)
{
    QByteArray frame(8, '\0');
    for (int i = 0; i < 6; ++i)
        frame[i] = char(head[size_t(i)]);
    const quint16 crc = crc16(frame, 6);
    // Modbus RTU sends the CRC low byte first, unlike the register and value fields before it.
    frame[6] = char(crc & 0xFF);
    frame[7] = char(crc >> 8);
    return frame;
}
