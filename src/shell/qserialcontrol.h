// The serial control over a real device through QSerialPort. Owns the port by value, reports
// through the base class's event and never shows anything. A device that goes away while open is
// closed here, so that the port reads closed and the next send reports it.
#pragma once

#include "serialcontrol.h"

#include <QSerialPort>

class QSerialControl : public SerialControl
{
    Q_OBJECT
public:
    explicit QSerialControl(QString homeDir, QObject *parent = nullptr);

    QString devicePath() const { return m_port.portName(); }

protected:
    bool openDevice(qint16 port, qint32 baudRate) override;
    void closeDevice() override;
    bool deviceOpen() const override { return m_port.isOpen(); }
    bool applyBaudRate(qint32 baudRate) override;
    bool writeDevice(const QByteArray &bytes) override;
    void discardDeviceOutput() override;

private:
    void onError(QSerialPort::SerialPortError error);

    QString m_homeDir;
    QSerialPort m_port;
};
