#include "serialdevices.h"

#include <QDir>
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
    // The links are relative (../../ttyUSB0); what they and the devices resolve to is compared.
    const QDir dir(byIdDir);
    const QStringList names = dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (SerialDevice &device : devices) {
        const QString canonical = QFileInfo(device.devicePath).canonicalFilePath();
        if (canonical.isEmpty())
            continue;
        for (const QString &name : names) {
            const QString link = dir.filePath(name);
            if (QFileInfo(link).canonicalFilePath() == canonical) {
                device.byIdPath = link;
                break;
            }
        }
    }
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
