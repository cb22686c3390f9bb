// The network in front of a SimBench line: socat as a serial device server (RTU over TCP, the bytes
// passed unchanged) and a Modbus TCP gateway made of pymodbus alone (tests/support/modbus-gateway.py),
// each listening on 127.0.0.1 at a port the test picks, started and stopped by process id, with
// what each did collected line by line.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

class NetworkBench
{
public:
    // What a line is reached through: the device server (RTU over TCP) or the gateway (Modbus TCP).
    enum class Peer { DeviceServer, Gateway };

    NetworkBench();
    ~NetworkBench();

    NetworkBench(const NetworkBench &) = delete;
    NetworkBench &operator=(const NetworkBench &) = delete;

    // A port nobody listens on right now (the kernel's pick for a listener closed at once).
    static quint16 freePort();
    // Debian's interpreter, which has python3-pymodbus; the first python3 on PATH may not.
    static QString pythonPath();
    // Whether pythonPath() can import pymodbus (asked once).
    static bool havePymodbus();
    static QString gatewayScript();
    // The address the tool takes for that peer at 127.0.0.1:port.
    static QString address(Peer peer, quint16 port);

    // socat listening on 127.0.0.1:port; each connection it accepts is relayed to `device` (the
    // tool's end of a SimBench line), as a serial device server in TCP server mode does. Waits
    // until socat listens. After stopDeviceServer() it may be started again at the same port.
    bool startDeviceServer(const QString &device, quint16 port, QString *error);
    // Ends socat and whatever connection it is relaying at that moment: the client sees its
    // connection dropped.
    void stopDeviceServer();

    // The pymodbus gateway on 127.0.0.1:port, its serial RTU client on `device`; it waits
    // timeoutSeconds (whole seconds, as pymodbus takes them) for the sensor. It forwards every unit
    // identifier, or only `units` when given (others get exception 0B). Waits for its ready line.
    bool startGateway(const QString &device, quint16 port, QString *error, int timeoutSeconds = 1,
                      const QStringList &units = {});
    // Ends the gateway and its connections.
    void stopGateway();

    // The one or the other, as above.
    bool start(Peer peer, const QString &device, quint16 port, QString *error, int gatewaySeconds = 1,
               const QStringList &gatewayUnits = {});
    void stop(Peer peer);
    // The gateway's output so far: "ready <port>" and pymodbus's "log <logger> <level> <message>".
    QStringList gatewayLog();
    // Waits until at least `count` lines of the gateway's output contain `text`.
    bool waitForGatewayLog(const QString &text, int count, int timeoutMs);

private:
    static void stopGroup(QProcess &process);
    static void collect(QProcess &process, QByteArray &buffer, QStringList &lines);
    // Waits until at least `count` of the process's lines contain `text`.
    static bool waitForLines(QProcess &process, QByteArray &buffer, QStringList &lines, const QString &text,
                             int count, int timeoutMs);

    QProcess m_deviceServer;
    QByteArray m_deviceServerBuffer;
    QStringList m_deviceServerLines;
    QProcess m_gateway;
    QByteArray m_gatewayBuffer;
    QStringList m_gatewayLines;
};

// A port on 127.0.0.1 that never answers a connection: a listener whose accept queue of one is
// already taken, so the kernel drops every further connection's first segment and a connect waits
// until its own time runs out, as one to a gateway that is switched off or behind a firewall that
// drops packets does.
class UnansweredPort
{
public:
    UnansweredPort();
    ~UnansweredPort();

    UnansweredPort(const UnansweredPort &) = delete;
    UnansweredPort &operator=(const UnansweredPort &) = delete;

    // 0 when it could not be set up.
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_queued = -1;
    quint16 m_port = 0;
};
