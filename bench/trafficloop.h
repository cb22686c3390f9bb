// The bench's window with everything that watches the line: the tool window (menu bar, status bar,
// line monitor) over the real backend, with or without its 通讯记录 window open, running the loop
// for the CPU measurement beside the bare window's figure.
#pragma once

#include <QString>

namespace trafficloop {

enum class Log { Closed, Open };

// Runs the loop at periodMs until the bench ends the process; prints "running" once it polls, or
// "error=..." and returns non-zero.
int run(const QString &home, int periodMs, Log log = Log::Open);

} // namespace trafficloop
