// The bench's process with the tool's window in it: a MainWindow over the real QSerialPort
// backend on the pty, driven through its own buttons, counting what went out and what came back
// decoded. Each role prints its figures on stdout as "key=value" words for the bench to read.
#pragma once

#include <QStringList>
#include <QtGlobal>

namespace windowdriver {

// argv after "drive": a role (soak, loop, startup, latency) and its options.
int run(int argc, char *argv[], qint64 mainEnteredNs);

} // namespace windowdriver
