/*
 * Holds the port settings and the input buffer, and leaves the device to the backend's virtual
 * functions. The backend passes arrivals to deliver(), which raises comm() once the threshold is
 * met; the listener then reads commEvent() and collects the bytes with input(). A port number or
 * rate set while closed is used at the next open.
 */
#include "serialcontrol.h"

#include <QRegularExpression>

SerialControl::SerialControl(QObject *parent) : QObject(parent) {}

bool SerialControl::setCommPort(qint16 port)
{
    if (port < 1 || portOpen())
        return false;
    m_commPort = port;
    return true;
}

bool SerialControl::setSettings(const QString &settings)
{
    // At most nine digits, so toInt cannot overflow.
    static const QRegularExpression shape(
        QStringLiteral("^\\s*(\\d{1,9})\\s*,\\s*[Nn]\\s*,\\s*8\\s*,\\s*1\\s*$"));
    const auto match = shape.match(settings);
    if (!match.hasMatch())
        return false;
    const qint32 rate = match.captured(1).toInt();
    if (rate <= 0)
        return false;
    // An open device must accept the rate first; a refusal leaves the stored settings unchanged.
    if (portOpen() && !applyBaudRate(rate))
        return false;
    m_settings = settings;
    m_baudRate = rate;
    return true;
}

bool SerialControl::setPortOpen(bool open)
{
    if (!open) {
        if (deviceOpen())
            closeDevice();
        m_input.clear();
        return true;
    }
    if (deviceOpen())
        return true;
    m_input.clear();
    return openDevice(m_commPort, m_baudRate);
}

bool SerialControl::portOpen() const
{
    return deviceOpen();
}

void SerialControl::setInBufferCount(int count)
{
    if (count == 0)
        m_input.clear();
}

void SerialControl::setOutBufferCount(int count)
{
    if (count == 0 && deviceOpen())
        discardDeviceOutput();
}

QByteArray SerialControl::input()
{
    QByteArray taken;
    if (m_inputLen > 0 && m_inputLen < m_input.size()) {
        taken = m_input.left(m_inputLen);
        m_input.remove(0, m_inputLen);
    } else {
        taken.swap(m_input);
    }
    return taken;
}

bool SerialControl::output(const QByteArray &bytes)
{
    if (!deviceOpen())
        return false;
    return writeDevice(bytes);
}

void SerialControl::deliver(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // The threshold is held against everything waiting: at 7, arrivals of 3 and 4 bytes raise one
    // event, on the second.
    m_input.append(bytes);
    // One event per arrival at most, however many thresholds the arrival crosses.
    if (m_rThreshold > 0 && m_input.size() >= m_rThreshold) {
        m_commEvent = CommEvents::Receive;
        emit comm();
    }
}

void SerialControl::raiseEvent(int event)
{
    m_commEvent = event;
    emit comm();
}
