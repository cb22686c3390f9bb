// Line speeds as the kernel keeps them (termios2), for rates termios has no
// constant for (14400) and for reading the rate another process set on a tty.
// Kept apart because the kernel's termios2 header cannot share a file with <termios.h>.
#pragma once

#include <optional>

namespace sim {

struct TtySpeeds
{
    int input = 0;
    int output = 0;
};

// Sets both speeds to any rate the driver accepts (BOTHER); the rest of the
// line settings stay as they are.
bool setCustomSpeed(int fd, int baud);

// The speeds in bits per second, whether they were set as a standard constant or as BOTHER.
std::optional<TtySpeeds> readSpeeds(int fd);

} // namespace sim
