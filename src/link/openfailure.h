// Why a line did not open, for a serial device and a network address alike, and the words kt-sensor
// says it in. The window shows its own words for the same reasons (the traffic texts).
#pragma once

#include <QString>

enum class OpenFailure {
    None,
    NotFound,         // no device at the port's path
    PermissionDenied, // the user may not open it (not in the dialout group)
    Busy,             // another program has it open
    Other,
    // A port that is an address on the network (see networkaddress.h):
    ConnectionRefused, // the host is there but nothing listens at the port
    HostNotFound,      // the name does not resolve
    HostUnreachable,   // no route to the host
    NoConnection,      // no connection came within the timeout
};

// The reason in words a technician can act on; detail (the system's words) where there are none of
// our own, the host's name for HostNotFound, the time waited for NoConnection.
QString openFailureWords(OpenFailure failure, const QString &detail);
// "cannot open /dev/ttyUSB0: ..." or "cannot connect to tcp://...: ...".
QString openFailureText(const QString &port, OpenFailure failure, const QString &detail);
