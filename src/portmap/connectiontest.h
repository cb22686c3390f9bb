// 测试连接: opens what a port is about to be mapped to and says what happened. A network address
// gets a TCP connection (not yet a Modbus exchange: whether a sensor answers is the 单次's to
// tell); a device is opened with QSerialPort and closed again at once.
#pragma once

#include "networkaddress.h"
#include "tcpconnect.h"

#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

enum class ConnectionOutcome {
    Connected,        // a TCP connection was made and closed again
    Refused,          // the host is there, nothing listens at the port
    HostNotFound,     // the name does not resolve
    NoAnswer,         // nothing came back within the timeout (host off, wrong address, a firewall)
    Unreachable,      // no route to the host's network
    NetworkOther,     // whatever else the socket reports, in its own words
    Opened,           // the device opened and closed again
    DeviceNotFound,   // no device at the path (unplugged, a typo)
    PermissionDenied, // the user may not open it: not in the dialout group
    Busy,             // another program holds it
    DeviceOther,
};

class ConnectionTest : public QObject
{
    Q_OBJECT
public:
    // As patient as the window's link will be when it opens the port.
    static constexpr int DefaultTimeoutMs = MinimumConnectTimeoutMs;

    explicit ConnectionTest(QObject *parent = nullptr);
    ~ConnectionTest() override;

    // A test under way is dropped for the new one. Either ends in finished(), a device's before
    // this returns.
    void testAddress(const NetworkAddress &address, int timeoutMs = DefaultTimeoutMs);
    void testDevice(const QString &path);

signals:
    // detail: the system's own words for the *Other outcomes, else empty.
    void finished(ConnectionOutcome outcome, const QString &detail);

private:
    void connected();
    void failed();
    void timedOut();
    void end(ConnectionOutcome outcome, const QString &detail = QString());

    QTcpSocket *m_socket = nullptr;
    QTimer *m_timeout = nullptr;
};
