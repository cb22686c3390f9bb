/*
 * Reads a tty's termios2 by ioctl; a rate change edits only the speed parts and writes the struct
 * back.
 */
#include "ttyspeed.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

// <sys/ioctl.h> would drag in glibc's termios definitions next to the kernel's.
extern "C" int ioctl(int fd, unsigned long request, ...);

namespace sim {

bool setCustomSpeed(int fd, int baud)
{
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    tio.c_cflag &= ~CBAUD;
    tio.c_cflag |= BOTHER;
    // Input has its own rate code, IBSHIFT bits higher; zero there would make input follow the
    // output rate.
    tio.c_cflag &= ~(CBAUD << IBSHIFT);
    tio.c_cflag |= BOTHER << IBSHIFT;
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    // TCSETS2 applies at once, without waiting for queued output to drain.
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}

std::optional<TtySpeeds> readSpeeds(int fd)
{
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return std::nullopt;
    return TtySpeeds{static_cast<int>(tio.c_ispeed), static_cast<int>(tio.c_ospeed)};
}

} // namespace sim
