#include "lowlatency.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>

bool requestLowLatency(int fd)
{
    if (fd < 0)
        return false;
    serial_struct serial{};
    // A pseudo-terminal has no serial_struct and refuses the read already (ENOTTY).
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return false;
    if (serial.flags & ASYNC_LOW_LATENCY)
        return true;
    serial.flags |= ASYNC_LOW_LATENCY;
    return ioctl(fd, TIOCSSERIAL, &serial) == 0;
}
#else
bool requestLowLatency(int)
{
    return false;
}
#endif
