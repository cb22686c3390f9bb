#include "serialportlink.h"

#include "lowlatency.h"
#include "portmap.h"
#include "sensorline.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

OpenFailure serialOpenFailure(QSerialPort::SerialPortError error, const QString &device, QIODevice::OpenMode mode)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return OpenFailure::NotFound;
    case QSerialPort::PermissionError: {
#ifdef Q_OS_UNIX
        const int access = (mode & QIODevice::ReadOnly ? R_OK : 0) | (mode & QIODevice::WriteOnly ? W_OK : 0);
        const QByteArray path = QFileInfo(device).canonicalFilePath().toLocal8Bit();
        if (path.isEmpty() || ::access(path.constData(), access) != 0)
            return OpenFailure::PermissionDenied;
#else
        Q_UNUSED(device);
        Q_UNUSED(mode);
#endif
        return OpenFailure::Busy;
    }
    case QSerialPort::OpenError:
        return OpenFailure::Busy;
    default:
        return OpenFailure::Other;
    }
}

SerialPortLink::SerialPortLink(QString homeDir, QObject *parent)
    : LineLink(parent), m_homeDir(std::move(homeDir))
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialPortLink::readArrived);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialPortLink::onError);
}

void SerialPortLink::readArrived()
{
    // Copied out into an array of exactly their size. read() and readAll() may hand over the port's
    // whole read chunk, tens of kilobytes for a few bytes, and whoever keeps the bytes (the line
    // monitor's log keeps thousands of answers) would keep the chunk with them.
    QByteArray bytes(m_port.bytesAvailable(), Qt::Uninitialized);
    const qint64 read = m_port.read(bytes.data(), bytes.size());
    bytes.resize(qMax<qint64>(0, read));
    deliver(bytes);
}

bool SerialPortLink::devicePresent(const PortSettings &settings) const
{
#ifdef Q_OS_WIN
    Q_UNUSED(settings);
    return true; // COMn has no path to look at; the open tells
#else
    // Follows links: a link whose device is gone counts as absent.
    return QFileInfo::exists(portDevice(settings.port, m_homeDir));
#endif
}

bool SerialPortLink::openDevice(const PortSettings &settings)
{
    const QString device = portDevice(settings.port, m_homeDir);
    setUpSensorLine(m_port, device, settings.baudRate);
    if (!m_port.open(QIODevice::ReadWrite)) {
        setOpenFailure(serialOpenFailure(m_port.error(), device));
        m_port.clearError();
        return false;
    }
    m_port.clear();
    // Best effort: a driver that refuses keeps its own timing, and the operator need not know.
    requestLowLatency(int(m_port.handle()));
    return true;
}

void SerialPortLink::closeDevice()
{
    m_port.close();
}

bool SerialPortLink::applyBaudRate(qint32 baudRate)
{
    return m_port.setBaudRate(baudRate);
}

bool SerialPortLink::writeDevice(const QByteArray &bytes)
{
    if (m_port.write(bytes) != bytes.size())
        return false;
    m_port.flush();
    return true;
}

void SerialPortLink::onError(QSerialPort::SerialPortError error)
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
        reportError(LineError::DeviceLost);
        return;
    case QSerialPort::WriteError:
        m_port.clearError();
        reportError(LineError::WriteRefused);
        return;
    default:
        // Open failures are reported by openDevice's result; the rest are not line errors.
        m_port.clearError();
        return;
    }
}
