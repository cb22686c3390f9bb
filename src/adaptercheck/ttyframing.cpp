// The line settings as the kernel holds them: termios2 carries the rate as a number, so a rate
// without a Bnnn constant (14400) reads back as it is. Kept apart because the kernel's termios
// definitions and glibc's do not go into one file.
#include "adapterfacts.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace adaptercheck {

std::optional<Framing> readFraming(int fd)
{
    termios2 tio{};
    if (fd < 0 || ::ioctl(fd, TCGETS2, &tio) != 0)
        return std::nullopt;
    Framing framing;
    framing.inputBaud = int(tio.c_ispeed);
    framing.outputBaud = int(tio.c_ospeed);
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        framing.dataBits = 5;
        break;
    case CS6:
        framing.dataBits = 6;
        break;
    case CS7:
        framing.dataBits = 7;
        break;
    default:
        framing.dataBits = 8;
        break;
    }
    framing.parity = !(tio.c_cflag & PARENB) ? 'N' : (tio.c_cflag & PARODD) ? 'O' : 'E';
    framing.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    framing.hardwareFlow = tio.c_cflag & CRTSCTS;
    framing.softwareFlow = tio.c_iflag & (IXON | IXOFF);
    return framing;
}

} // namespace adaptercheck
