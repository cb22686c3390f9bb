#include "requestframe.h"

#include "crc16.h"

QByteArray buildRequestFrame(const FrameHead &head)
{
    QByteArray frame(8, '\0');
    for (int i = 0; i < 6; ++i)
        frame[i] = char(head[size_t(i)]);
    const Crc16Bytes crc = Crc16(frame, 5);
    frame[6] = char(crc.HiByte);
    frame[7] = char(crc.LoByte);
    return frame;
}
