#include "qserialcontrol.h"

#include "portmap.h"

QSerialControl::QSerialControl(QString homeDir, QObject *parent)
    : SerialControl(parent), m_homeDir(std::move(homeDir))
{
    connect(&m_port, &QSerialPort::readyRead, this, [this] { deliver(m_port.readAll()); });
    connect(&m_port, &QSerialPort::errorOccurred, this, &QSerialControl::onError);
}

bool QSerialControl::openDevice(qint16 port, qint32 baudRate)
{
    m_port.setPortName(portDevice(port, m_homeDir));
    m_port.setBaudRate(baudRate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_port.clearError();
        return false;
    }
    m_port.clear();
    return true;
}

void QSerialControl::closeDevice()
{
    m_port.close();
}

bool QSerialControl::applyBaudRate(qint32 baudRate)
{
    return m_port.setBaudRate(baudRate);
}

bool QSerialControl::writeDevice(const QByteArray &bytes)
{
    if (m_port.write(bytes) != bytes.size())
        return false;
    m_port.flush();
    return true;
}

void QSerialControl::discardDeviceOutput()
{
    m_port.clear(QSerialPort::Output);
}

void QSerialControl::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
        return;
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
        // The device is gone (adapter unplugged, other end of a pty closed). Closing stops the
        // notifier that would otherwise report the same hang-up in a busy loop.
        m_port.clearError();
        if (m_port.isOpen())
            m_port.close();
        raiseEvent(CommEvents::DeviceLost);
        return;
    case QSerialPort::WriteError:
        m_port.clearError();
        raiseEvent(CommEvents::TxFull);
        return;
    default:
        // Open failures are reported by openDevice's result; the rest are not line events.
        m_port.clearError();
        return;
    }
}
