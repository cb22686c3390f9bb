// A port that is a sensor bus behind the network instead of a device on this machine. Written
//   tcp://HOST:PORT            RTU over TCP: a serial device server passing the RTU bytes unchanged
//   modbus-tcp://HOST[:PORT]   a Modbus TCP gateway (MBAP framing, unit identifier = address), 502
// wherever a device path may stand: kt-sensor's --port, the logger's port key, a ports/comN file.
#pragma once

#include <QString>
#include <optional>

enum class NetworkFraming {
    RtuOverTcp,
    ModbusTcp,
};

struct NetworkAddress
{
    NetworkFraming framing = NetworkFraming::RtuOverTcp;
    QString host; // a name or an IPv4 address; an IPv6 address without its brackets
    quint16 port = 0;

    // The address written back the way parseNetworkAddress reads it.
    QString text() const;
};

// Whether text is written as a network address at all (its scheme), sound or not: such a text is
// never a device path.
bool looksLikeNetworkAddress(const QString &text);

// The address text names, or nothing with why in *error (when given): an unknown scheme, a host
// that is not a plain name or address, a port missing (tcp://) or outside 1..65535, anything after
// the port.
std::optional<NetworkAddress> parseNetworkAddress(const QString &text, QString *error = nullptr);
