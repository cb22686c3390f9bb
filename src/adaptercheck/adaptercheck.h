// The adapter check: for one serial port, whether it is there and under a stable name, whether this
// user may open it, whether another program holds it, its USB latency timer, whether the adapter
// echoes, and the rate and framing the port took. The same checks for kt-sensor doctor and the
// window's 检查串口适配器 dialog. Blocks for the echo check's listening, a fraction of a second.
#pragma once

#include "adapterjudge.h"

#include <QList>
#include <QString>

namespace adaptercheck {

struct CheckRequest
{
    QString port; // a device path (a COMn already mapped to one)
    int baud = 9600;
    bool removeEcho = false; // the window's 去除回显 is on
    bool openHere = false;   // this program has the port open already: nothing is opened or sent
};

QList<Check> runChecks(const CheckRequest &request);

} // namespace adaptercheck
