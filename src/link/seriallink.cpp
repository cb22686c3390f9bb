/*
 * Keeps the checks and the receive buffer of a line, and leaves the device itself to openDevice,
 * closeDevice, applyBaudRate and writeDevice. Bytes enter through deliver, gather in m_arrived and
 * leave through takeArrived; open and close empty that buffer.
 */
#include "seriallink.h"

#include <QRegularExpression>

std::optional<qint32> baudRateOfSettingsText(const QString &text)
{
    // Nine digits at most keep the number within qint32; "9600,n,8,1" gives 9600, while "0,n,8,1"
    // matches but is turned down below.
    static const QRegularExpression shape(
        QStringLiteral("^\\s*(\\d{1,9})\\s*,\\s*[Nn]\\s*,\\s*8\\s*,\\s*1\\s*$"));
    const auto match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const qint32 rate = match.captured(1).toInt();
    if (rate <= 0)
        return std::nullopt;
    return rate;
}

SerialLink::SerialLink(QObject *parent) : QObject(parent) {}

bool SerialLink::open(const PortSettings &settings)
{
    if (deviceOpen() || settings.port < 1 || settings.baudRate <= 0)
        return false;
    m_settings = settings;
    m_arrived.clear();
    return openDevice(settings);
}

void SerialLink::close()
{
    if (deviceOpen())
        closeDevice();
    m_arrived.clear();
}

bool SerialLink::isOpen() const
{
    return deviceOpen();
}

bool SerialLink::setBaudRate(qint32 baudRate)
{
    if (baudRate <= 0)
        return false;
    // On a closed line the rate is only remembered.
    if (deviceOpen() && !applyBaudRate(baudRate))
        return false;
    m_settings.baudRate = baudRate;
    return true;
}

bool SerialLink::write(const QByteArray &bytes)
{
    if (!deviceOpen() || !writeDevice(bytes))
        return false;
    emit dataWritten(bytes);
    return true;
}

QByteArray SerialLink::takeArrived()
{
    QByteArray taken;
    taken.swap(m_arrived);
    return taken;
}

// Bytes add up across arrivals: with m_expected at 6, arrivals of 4 and 2 signal on the second.
void SerialLink::deliver(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    emit dataArrived(bytes);
    m_arrived.append(bytes);
    // One signal per arrival at most, however many thresholds the arrival crosses.
    if (m_expected > 0 && m_arrived.size() >= m_expected)
        emit expectedArrived();
}
