// The bench's process with the tool's window in it, over the real QSerialPort backend on the pty,
// driven through its own buttons and menu items, counting what went out and what came back decoded.
// Each role prints its figures on stdout as "key=value" words for the bench to read.
#pragma once

#include <QStringList>
#include <QtGlobal>

namespace windowdriver {

// argv after "drive": a role and its options. soak, startup and latency run the tool window and
// report; loop (the bare window), loop-monitor (the tool window) and loop-full (the tool window
// with 通讯记录 and 趋势图 open) poll until stopped, for the side-by-side pairs.
int run(int argc, char *argv[], qint64 mainEnteredNs);

} // namespace windowdriver
