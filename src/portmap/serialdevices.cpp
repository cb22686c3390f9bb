/*
 * Turns the ports Qt reports into device records, then adds the by-id links and sorts. Ports and
 * directory are parameters; machineSerialDevices supplies the real ones.
 */
#include "serialdevices.h"

#include "serialbyid.h"

#include <QFileInfo>

#include <algorithm>

QList<SerialDevice> serialDevices(const QList<QSerialPortInfo> &ports)
{
    QList<SerialDevice> devices;
    for (const QSerialPortInfo &port : ports)
        devices << SerialDevice{port.systemLocation(), {}, port.manufacturer(), port.serialNumber()};
    return devices;
}

QList<SerialDevice> withByIdNames(QList<SerialDevice> devices, const QString &byIdDir)
{
    for (SerialDevice &device : devices) {
        // A device that does not resolve (gone since it was listed) has no name to match.
        const QString canonical = QFileInfo(device.devicePath).canonicalFilePath();
        // value(0) is an empty string when no link matches, which makes mapPath() fall back to
        // devicePath.
        if (!canonical.isEmpty())
            device.byIdPath = byIdNames(canonical, byIdDir).value(0);
    }
    // A linked /dev/ttyUSB0 sorts before an unlinked /dev/ttyS0, although "ttyS0" is the smaller
    // string.
    std::sort(devices.begin(), devices.end(), [](const SerialDevice &a, const SerialDevice &b) {
        if (a.byIdPath.isEmpty() != b.byIdPath.isEmpty())
            return !a.byIdPath.isEmpty();
        return a.mapPath() < b.mapPath();
    });
    return devices;
}

QList<SerialDevice> machineSerialDevices()
{
    return withByIdNames(serialDevices(QSerialPortInfo::availablePorts()),
                         QStringLiteral("/dev/serial/by-id"));
}
