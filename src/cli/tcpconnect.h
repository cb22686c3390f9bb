// kt-sensor's way onto a bus behind the network: a TCP connection to a serial device server or a
// Modbus TCP gateway, made without blocking past the timeout and with Nagle's delay off, so that a
// request leaves at once. What went wrong is sorted into what a technician can act on.
#pragma once

#include "networkaddress.h"

#include <QString>
#include <QtGlobal>

namespace cli {

enum class ConnectProblem { None, Refused, HostNotFound, Unreachable, TimedOut, Other };

struct Connection
{
    ConnectProblem problem = ConnectProblem::None;
    int descriptor = -1;    // non-blocking, TCP_NODELAY on; the caller closes it
    qint64 handshakeNs = 0; // from the SYN sent to the connection made: one round trip on the network
    QString detail;         // the resolver's or the system's words, for Other
};

// Tries each address the host resolves to in turn, each within what is left of timeoutMs.
Connection connectTcp(const NetworkAddress &address, int timeoutMs);

} // namespace cli
