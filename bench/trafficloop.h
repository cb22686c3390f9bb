// The bench's window with everything that watches the line: the tool window (menu bar, status bar,
// line monitor) over the real backend, with or without its 通讯记录 window open or its 趋势图 shown,
// running the loop for the CPU measurement beside the bare window's figure.
#pragma once

#include <QString>

namespace trafficloop {

enum class Log { Closed, Open };

// Runs the loop at periodMs until the bench ends the process; prints "running" once it polls, or
// "error=..." and returns non-zero. trendSpan, when not negative, shows the trend window at that
// index of its span box.
int run(const QString &home, int periodMs, Log log = Log::Open, int trendSpan = -1);

// The trend span a driver role such as "loop-trend-10min" asks for, or -1.
int trendSpanOfRole(const QString &role);

} // namespace trafficloop
