#include "clipoller.h"

namespace clipoller {

QStringList mbpollArguments(const QString &port, int periodMs)
{
    // -0 -r 0: PDU addresses, so registers 0 and 1 whatever mbpoll's default numbering.
    return QStringLiteral("-m rtu -a 1 -b 9600 -d 8 -s 1 -P none -t 4 -0 -r 0 -c 2 -o 1 -l %1")
               .arg(periodMs)
               .split(QLatin1Char(' '))
           << port;
}

QStringList mbpollModbusTcpArguments(quint16 port, int periodMs)
{
    // The same poll as Modbus TCP: unit 1, registers 0 and 1, at 127.0.0.1:port.
    return QStringLiteral("-m tcp -a 1 -p %1 -t 4 -0 -r 0 -c 2 -o 1 -l %2 127.0.0.1")
        .arg(port)
        .arg(periodMs)
        .split(QLatin1Char(' '));
}

QStringList ktSensorArguments(const QString &port, int periodMs)
{
    // csv to a discarded standard output: the per-row formatting and write are part of the cost.
    return {QStringLiteral("read"),       QStringLiteral("--port"),  port,
            QStringLiteral("--baud"),     QStringLiteral("9600"),    QStringLiteral("--address"),
            QStringLiteral("1"),          QStringLiteral("--count"), QStringLiteral("0"),
            QStringLiteral("--interval"), QString::number(periodMs), QStringLiteral("--format"),
            QStringLiteral("csv")};
}

} // namespace clipoller
