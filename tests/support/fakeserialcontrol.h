// A serial control with no device behind it: records every frame written and lets a test deliver
// bytes in any pieces, raise line errors, make the port absent or busy, or refuse writes.
#pragma once

#include "serialcontrol.h"

#include <QList>

class FakeSerialControl : public SerialControl
{
    Q_OBJECT
public:
    using SerialControl::SerialControl;

    QList<QByteArray> written;
    QList<qint16> openedPorts;
    qint32 openedBaud = 0;
    bool available = true;  // false: the device does not exist
    bool stuckOpen = false; // true: closing leaves it open (held by something else)
    bool refuseWrites = false;

    void receive(const QByteArray &bytes) { deliver(bytes); }
    void fail(int event) { raiseEvent(event); }
    // The device goes away under an open port, as an unplugged adapter does.
    void unplug()
    {
        m_open = false;
        raiseEvent(CommEvents::DeviceLost);
    }

protected:
    bool openDevice(qint16 port, qint32 baudRate) override
    {
        if (!available)
            return false;
        openedPorts << port;
        openedBaud = baudRate;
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
