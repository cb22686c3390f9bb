// The command-line pollers of the processor-time pair: mbpoll and kt-sensor, each sending the
// window's poll (registers 0 and 1 of address 1) at the same period on the client end of a line or
// through a Modbus TCP gateway in front of it.
#pragma once

#include <QString>
#include <QStringList>

namespace clipoller {

QStringList mbpollArguments(const QString &port, int periodMs);
QStringList mbpollModbusTcpArguments(quint16 port, int periodMs);
QStringList ktSensorArguments(const QString &port, int periodMs);

} // namespace clipoller
