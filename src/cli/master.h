// The Modbus master of kt-sensor: one port, one request at a time, each answer waited for with a
// timeout, classified as the window's line monitor classifies it, retried when asked, and traced
// frame by frame on standard error with -v. QSerialPort opens and sets up a serial line; the
// requests and answers go straight through its descriptor, since its buffering and notifiers are
// for an event loop this program does not run, and cost a logger's poll more than the poll itself.
// A port written as a network address is a TCP socket instead, polled the same way: RTU over TCP
// carries the frames unchanged, a Modbus TCP gateway gets each one as MBAP and its answers are cut
// back into RTU frames, so that the classifier and the trace see RTU either way.
#pragma once

#include "mbap.h"
#include "networkaddress.h"
#include "transactionclassifier.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QString>

#include <optional>

namespace cli {

struct MasterSettings
{
    int timeoutMs = 1000;
    int retries = 0;
    bool verbose = false;
};

enum class PortProblem {
    None,
    NotFound,
    Busy,
    PermissionDenied,
    // A network address: nothing listens there, the name does not resolve, no route to the host,
    // nothing came back within the timeout.
    ConnectionRefused,
    HostNotFound,
    HostUnreachable,
    NoConnection,
    Other,
};

// Why a port did not open, in words a technician can act on; detail (the system's words) for the
// rest.
QString portProblemText(PortProblem problem, const QString &detail);
// "cannot open /dev/ttyUSB0: ..." or "cannot connect to tcp://...: ...".
QString openFailureText(const QString &port, PortProblem problem, const QString &detail);
// Why a serial device did not open with mode, from QSerialPort's error, judged as the window's link
// judges it.
PortProblem serialOpenProblem(QSerialPort::SerialPortError error, const QString &device,
                              QIODevice::OpenMode mode = QIODevice::ReadWrite);

class Master
{
public:
    explicit Master(const MasterSettings &settings);
    ~Master();
    Master(const Master &) = delete;
    Master &operator=(const Master &) = delete;

    // Opens the device 8N1 at baud, or connects to a network address (tcp://, modbus-tcp://), whose
    // line runs at whatever rate the device server or gateway is set to: baud then only times the
    // line's silences. On failure detail holds the system's words.
    PortProblem open(const QString &port, int baud, QString *detail);
    bool setBaud(int baud);
    int baud() const { return m_baud; }
    const MasterSettings &settings() const { return m_settings; }
    // The line is behind the network: its rate is not ours to set.
    bool overNetwork() const { return m_network.has_value(); }
    // ... and behind a Modbus TCP gateway, which answers for the unit addressed.
    bool throughGateway() const { return m_network && m_network->framing == NetworkFraming::ModbusTcp; }
    // The device hung up or failed (an adapter pulled out), or the network connection closed:
    // nothing more will come through it.
    bool lineLost() const { return m_lineLost; }
    // What lineLost means here, in a technician's words.
    QString lostText() const;
    // Answers the last transaction set aside because they carried another transaction identifier.
    int lateAnswers() const { return m_lateAnswers; }

    // Sends request and waits until a sound frame is in or the timeout passes; sends again, up to
    // the retries, while the answer does not carry what was asked.
    modbus::Classification transact(const QByteArray &request);
    // Sends once and listens for the whole timeout: several devices answering at once show here.
    modbus::Classification listen(const QByteArray &request);

private:
    modbus::Classification exchange(const QByteArray &request, bool wholeTimeout);
    PortProblem connectNetwork(QString *detail);
    // Drops the connection and makes a new one; lineLost when that fails.
    void reconnect(const QString &why);
    void closeSocket();
    // The bytes that go out for request: the frame itself, or its MBAP under a new transaction id.
    QByteArray wireBytes(const QByteArray &request);
    // The gateway's bytes cut into ADUs: the open transaction's RTU frames go to the arrivals, the
    // rest is set aside as late. False when the stream lost its framing (the connection is then
    // renewed).
    bool takeAdus(const QByteArray &bytes, bool transactionOpen);
    // Bytes still arriving for the previous request, traced as late and then dropped. A connection
    // the peer closed meanwhile (gateways drop idle ones) is made again before the next request.
    void takeLateBytes();
    // Waits for the descriptor to be ready for events until deadline (in now()'s clock).
    bool waitFor(short events, qint64 deadline);
    void writeAll(const QByteArray &bytes, qint64 deadline);
    // What the line holds, waiting for it until deadline; empty when nothing came.
    QByteArray readChunk(qint64 deadline);
    // What the line holds now, without waiting; *closed set when the peer has hung up.
    QByteArray readWaiting(bool *closed = nullptr);
    // Has a waiting read woken only once count bytes are in (the line's VMIN, a socket's low-water
    // mark).
    void setWakeCount(int count);
    qint64 now() const { return m_clock.nsecsElapsed(); }
    void trace(const QString &line) const;

    MasterSettings m_settings;
    QSerialPort m_port;
    QElapsedTimer m_clock;
    int m_baud = 0;
    int m_descriptor = -1; // the port's or the socket's, once open
    std::optional<NetworkAddress> m_network;
    modbus::MbapStream m_mbap;
    quint16 m_transactionId = 0; // the request in flight's, through a gateway
    int m_lateAnswers = 0;
    QString m_lostText;
    int m_wakeCount = 1;   // the line's VMIN: how many bytes wake a waiting read
    // This exchange's chunks; kept between exchanges so that a poll reuses the list's room.
    QList<modbus::Arrival> m_arrivals;
    QByteArray m_lastRequest;
    qint64 m_lastWrittenAt = 0;
    bool m_lineLost = false;
};

} // namespace cli
