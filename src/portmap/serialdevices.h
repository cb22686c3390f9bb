// The serial devices of this machine as the port map dialog offers them: QSerialPortInfo's list,
// each with its stable name under /dev/serial/by-id where udev made one, so that a port can be
// mapped to the name that stays with the adapter whatever socket it is plugged into.
#pragma once

#include <QList>
#include <QSerialPortInfo>
#include <QString>

struct SerialDevice
{
    QString devicePath;   // /dev/ttyUSB0
    QString byIdPath;     // /dev/serial/by-id/usb-…, empty when there is none
    QString manufacturer; // as the device reports them, either may be empty
    QString serialNumber;

    // What a port is best mapped to: the by-id name when there is one.
    QString mapPath() const { return byIdPath.isEmpty() ? devicePath : byIdPath; }
};

// QSerialPortInfo's devices, by-id names not yet looked up.
QList<SerialDevice> serialDevices(const QList<QSerialPortInfo> &ports);

// Each device given the link in byIdDir that leads to it (the first by name when several do); the
// devices with such a name first, each part in order of the path it is mapped to.
QList<SerialDevice> withByIdNames(QList<SerialDevice> devices, const QString &byIdDir);

// This machine's devices with their names under /dev/serial/by-id.
QList<SerialDevice> machineSerialDevices();
