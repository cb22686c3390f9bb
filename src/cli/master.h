// The Modbus master of kt-sensor: one port, one request at a time, each answer waited for with a
// timeout, closed by the line's one exchange rule (exchange.h), retried when asked, and traced frame
// by frame on standard error with -v. The line is a serial device or a TCP connection read through
// its descriptor (blockingline.h); RTU over TCP carries the frames unchanged, a Modbus TCP gateway
// gets each one as MBAP (modbus::MbapMaster) and its answers are cut back into RTU frames, so that
// the exchange and the trace see RTU either way.
//
// Whatever the peer sends, a transaction ends by its deadline, keeps a bounded number of bytes, and
// ends at once on a stop signal. A line that went away is said, never made again in a loop: the
// caller decides when to open it again.
#pragma once

#include "blockingline.h"
#include "exchange.h"
#include "mbap.h"
#include "networkaddress.h"
#include "openfailure.h"
#include "transactionclassifier.h"

#include <QString>

#include <optional>

namespace cli {

struct MasterSettings
{
    int timeoutMs = 1000;
    int retries = 0;
    bool verbose = false;
};

class Master
{
public:
    // Bytes still arriving for a closed transaction are read before the next request, at most
    // this many: past it the peer is talking without end, and a serial line's input is flushed
    // (a socket's flood meets the next exchange, which keeps only its limit of it).
    static constexpr qsizetype LateLimit = 16 * 1024;

    explicit Master(const MasterSettings &settings);
    Master(const Master &) = delete;
    Master &operator=(const Master &) = delete;

    // Opens the device 8N1 at baud, or connects to a network address (tcp://, modbus-tcp://), whose
    // line runs at whatever rate the device server or gateway is set to: baud then only times the
    // line's silences. On failure detail holds the system's words.
    OpenFailure open(const QString &port, int baud, QString *detail);
    bool setBaud(int baud);
    int baud() const { return m_baud; }
    const MasterSettings &settings() const { return m_settings; }
    // The line is behind the network: its rate is not ours to set.
    bool overNetwork() const { return m_network.has_value(); }
    // ... and behind a Modbus TCP gateway, which answers for the unit addressed.
    bool throughGateway() const { return m_network && m_network->framing == NetworkFraming::ModbusTcp; }
    // The device hung up or failed (an adapter pulled out), the network connection closed, or the
    // gateway's bytes lost their framing: nothing more will come through this line.
    bool lineLost() const { return m_lineLost; }
    // What lineLost means here, in a technician's words.
    QString lostText() const;
    // A stop signal came during the last transaction, and its answer did not follow within the
    // short while a stop allows: there is no result to keep.
    bool stopped() const { return m_stopped; }
    // Answers the last transaction set aside because they carried another transaction identifier.
    int lateAnswers() const { return m_lateAnswers; }

    // Sends request and waits until a whole frame decides or the timeout passes; sends again, up to
    // the retries, while the answer does not carry what was asked.
    modbus::Classification transact(const QByteArray &request);
    // Sends once and listens for the whole timeout: several devices answering at once show here.
    modbus::Classification listen(const QByteArray &request);

private:
    modbus::Classification exchange(const QByteArray &request, Exchange::Until until);
    OpenFailure connectNetwork(QString *detail);
    // The line is gone for good: said by why, or by lostText's own words when why is empty.
    void lose(const QString &why);
    // Bytes still arriving for the previous request, traced as late and then dropped. A connection
    // the peer closed meanwhile (gateways drop idle ones) is made again once, before the request.
    void takeLateBytes();
    // The gateway's bytes cut into ADUs: the open transaction's RTU frames go to the exchange, the
    // rest is set aside as late. False when the stream lost its framing.
    bool takeAdus(const QByteArray &bytes, bool transactionOpen);
    // Waits as the line wakes for the exchange until it closes, its deadline passes, a stop comes
    // or the line goes.
    void await();
    QString peerName() const;
    void trace(const QString &line) const;

    MasterSettings m_settings;
    BlockingLine m_line;
    Exchange m_exchange;
    int m_baud = 0;
    std::optional<NetworkAddress> m_network;
    modbus::MbapMaster m_mbap;
    int m_lateAnswers = 0;
    bool m_lineLost = false;
    bool m_stopped = false;
    QString m_lostText;
};

} // namespace cli
