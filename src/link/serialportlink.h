// The window's line over a serial device through QSerialPort. Owns the port by value, reports through
// the base class's signals and never shows anything. A device that goes away while open is closed
// here, so that the port reads closed and the next send reports it.
#pragma once

#include "linelink.h"

#include <QSerialPort>

// Why QSerialPort did not open device with mode, as far as the operator can act on it. QSerialPort
// reports a lock held by another program as a permission error too; a device the user may open so
// is then busy, not forbidden.
OpenFailure serialOpenFailure(QSerialPort::SerialPortError error, const QString &device,
                              QIODevice::OpenMode mode = QIODevice::ReadWrite);

class SerialPortLink : public LineLink
{
    Q_OBJECT
public:
    // homeDir holds the ports/ map that names the device of each port number.
    explicit SerialPortLink(QString homeDir, QObject *parent = nullptr);

    // Whether the mapped device path (the ports/comN link or file, or the default device) exists.
    bool devicePresent(const PortSettings &settings) const override;

protected:
    bool openDevice(const PortSettings &settings) override;
    void closeDevice() override;
    bool deviceOpen() const override { return m_port.isOpen(); }
    bool applyBaudRate(qint32 baudRate) override;
    bool writeDevice(const QByteArray &bytes) override;

private:
    void readArrived();
    void onError(QSerialPort::SerialPortError error);

    QString m_homeDir;
    QSerialPort m_port;
};
