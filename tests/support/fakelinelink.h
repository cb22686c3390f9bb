// A serial link with no device behind it: records every frame written and lets a test deliver
// bytes in any pieces, raise line errors, make the port absent or busy, or refuse writes, and counts
// the looks at whether its device is there.
#pragma once

#include "linelink.h"

#include <QList>

class FakeLineLink : public LineLink
{
    Q_OBJECT
public:
    using LineLink::LineLink;

    QList<QByteArray> written;
    QList<qint16> openedPorts;
    qint32 openedBaud = 0;
    bool available = true;  // false: the device does not open
    OpenFailure whyUnavailable = OpenFailure::NotFound; // what such an open reports
    bool stuckOpen = false; // true: closing leaves it open (held by something else)
    bool refuseWrites = false;

    mutable int presenceLooks = 0; // how often devicePresent was asked

    // The device is there exactly when it would open.
    bool devicePresent(const PortSettings &) const override
    {
        ++presenceLooks;
        return available;
    }

    void receive(const QByteArray &bytes) { deliver(bytes); }
    void fail(LineError error) { reportError(error); }
    // The device goes away under an open port, as an unplugged adapter does.
    void unplug()
    {
        m_open = false;
        reportError(LineError::DeviceLost);
    }

protected:
    bool openDevice(const PortSettings &settings) override
    {
        if (!available) {
            setOpenFailure(whyUnavailable);
            return false;
        }
        openedPorts << settings.port;
        openedBaud = settings.baudRate;
        m_open = true;
        return true;
    }
    void closeDevice() override { m_open = stuckOpen; }
    bool deviceOpen() const override { return m_open; }
    bool applyBaudRate(qint32 baudRate) override
    {
        openedBaud = baudRate;
        return true;
    }
    bool writeDevice(const QByteArray &bytes) override
    {
        if (refuseWrites)
            return false;
        written << bytes;
        return true;
    }

private:
    bool m_open = false;
};
