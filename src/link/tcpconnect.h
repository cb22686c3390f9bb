// The one way onto a bus behind the network, for the window's link and kt-sensor alike: a TCP
// connection to a serial device server or a Modbus TCP gateway, made without blocking past the
// timeout and with Nagle's delay off, so that a request leaves at once.
#pragma once

#include "networkaddress.h"
#include "openfailure.h"

#include <QString>
#include <QtGlobal>

// A connection is one round trip and an accept: it gets this long at least, and an answer timeout
// set longer than that (a slow mobile link) is given to the connection as well.
constexpr int MinimumConnectTimeoutMs = 3000;
constexpr int connectTimeoutFor(int answerTimeoutMs)
{
    return answerTimeoutMs > MinimumConnectTimeoutMs ? answerTimeoutMs : MinimumConnectTimeoutMs;
}

struct Connection
{
    OpenFailure failure = OpenFailure::None;
    int descriptor = -1;    // non-blocking, TCP_NODELAY on; the caller closes it
    qint64 handshakeNs = 0; // from the SYN sent to the connection made: one round trip on the network
    QString detail;         // the resolver's or the system's words; the time waited for NoConnection
};

// Tries each address the host resolves to in turn, each within what is left of timeoutMs. A byte
// readable on stopDescriptor (a stop signal's wake-up pipe; -1 for none) gives up at once.
Connection connectTcp(const NetworkAddress &address, int timeoutMs, int stopDescriptor = -1);
