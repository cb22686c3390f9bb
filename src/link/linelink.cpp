#include "linelink.h"

#include <QRegularExpression>

std::optional<qint32> baudRateOfSettingsText(const QString &text)
{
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

LineLink::LineLink(QObject *parent) : QObject(parent) {}

bool LineLink::open(const PortSettings &settings)
{
    m_openFailure = OpenFailure::None;
    if (deviceOpen() || settings.port < 1 || settings.baudRate <= 0) {
        m_openFailure = OpenFailure::Other;
        return false;
    }
    m_settings = settings;
    m_arrived.clear();
    m_overflowed = false;
    forgetEcho();
    if (openDevice(settings))
        return true;
    if (m_openFailure == OpenFailure::None)
        m_openFailure = OpenFailure::Other;
    return false;
}

void LineLink::close()
{
    if (deviceOpen())
        closeDevice();
    m_arrived.clear();
    m_overflowed = false;
    forgetEcho();
}

bool LineLink::isOpen() const
{
    return deviceOpen();
}

bool LineLink::setBaudRate(qint32 baudRate)
{
    if (baudRate <= 0)
        return false;
    if (deviceOpen() && !applyBaudRate(baudRate))
        return false;
    m_settings.baudRate = baudRate;
    return true;
}

bool LineLink::write(const QByteArray &bytes)
{
    if (!deviceOpen() || !writeDevice(bytes))
        return false;
    if (m_removeEcho)
        m_echo = bytes;
    m_echoHeld.clear();
    emit dataWritten(bytes);
    return true;
}

void LineLink::discardInput()
{
    m_arrived.clear();
    m_overflowed = false;
    forgetEcho();
}

void LineLink::setRemoveEcho(bool on)
{
    m_removeEcho = on;
    if (!on) {
        // Bytes held as a possible echo are answer bytes after all.
        m_arrived.append(m_echoHeld);
        forgetEcho();
    }
}

void LineLink::forgetEcho()
{
    m_echo.clear();
    m_echoHeld.clear();
}

QByteArray LineLink::withoutEcho(const QByteArray &bytes)
{
    if (m_echo.isEmpty())
        return bytes;
    const QByteArray head = m_echoHeld + bytes;
    if (m_echo.startsWith(head)) {
        // All of it may be the echo; wait for the rest before counting anything.
        if (head.size() == m_echo.size())
            forgetEcho();
        else
            m_echoHeld = head;
        return QByteArray();
    }
    const QByteArray rest = head.startsWith(m_echo) ? head.mid(m_echo.size()) : head;
    // Either the echo is whole and the answer follows it, or the head was never an echo (an adapter
    // that does not echo after all) and every byte counts.
    forgetEcho();
    return rest;
}

QByteArray LineLink::takeArrived()
{
    m_overflowed = false;
    QByteArray taken;
    taken.swap(m_arrived);
    return taken;
}

void LineLink::deliver(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    emit dataArrived(bytes);
    const QByteArray counted = withoutEcho(bytes);
    if (counted.isEmpty())
        return;
    // Like any input buffer this one is finite: a peer that talks without end cannot fill memory
    // before the next receive event or send empties it. The overflow is said once, as a serial
    // control says its receive buffer overflowed.
    const qsizetype room = InputLimit - m_arrived.size();
    m_arrived.append(counted.left(qMax<qsizetype>(0, room)));
    if (counted.size() > room && !m_overflowed) {
        m_overflowed = true;
        reportError(LineError::ReceiveOverflow);
    }
    // One signal per arrival at most, however many thresholds the arrival crosses.
    if (m_expected > 0 && m_arrived.size() >= m_expected)
        emit expectedArrived();
}
