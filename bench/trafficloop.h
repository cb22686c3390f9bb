// The bench's window with everything that watches the line: the tool window (menu bar, status bar,
// line monitor) over the real backend, with or without its 通讯记录 window open or its 趋势图 shown,
// running the loop for the CPU measurement beside the bare window's figure.
#pragma once

#include <QString>

namespace trafficloop {

enum class Log { Closed, Open };
// Untapped leaves the line monitor deaf: the tool window's menu bar and status bar without the
// monitor's work, so that the figures can tell the window's cost from the monitor's.
enum class Monitor { Tapped, Untapped };

// Runs the loop at periodMs until the bench ends the process; prints "running" once it polls, or
// "error=..." and returns non-zero. trendSpan, when not negative, shows the trend window at that
// index of its span box.
int run(const QString &home, int periodMs, Log log = Log::Open, int trendSpan = -1,
        Monitor monitor = Monitor::Tapped);

// The tool window with an empty window of the trend's size shown beside it and active: what any
// second window costs the tool window's repaints, whatever it draws.
int runBesideEmptyWindow(const QString &home, int periodMs);

// The trend span a driver role such as "loop-trend-10min" asks for, or -1.
int trendSpanOfRole(const QString &role);

} // namespace trafficloop
