// A line monitor listening to a link the way the tool window's traffic shell sets one up, for tests
// that build the tools around the client area without the whole window.
#pragma once

#include "linemonitor.h"
#include "linelink.h"

class TappedMonitor : public LineMonitor
{
public:
    explicit TappedMonitor(LineLink &serial)
    {
        connect(&serial, &LineLink::dataWritten, this,
                [this](const QByteArray &bytes) { requestWritten(bytes, nowNs()); });
        connect(&serial, &LineLink::dataArrived, this,
                [this](const QByteArray &bytes) { bytesArrived(bytes, nowNs()); });
    }
};
