#include "master.h"

#include "hextext.h"
#include "outcometext.h"
#include "pollfailure.h"
#include "stopsignal.h"
#include "tcpconnect.h"

#include <QTime>

#include <cstdio>

namespace cli {
namespace {

constexpr qint64 NsPerMs = 1000000;
// How long a stop lets the transaction in flight go on.
constexpr qint64 StopGraceNs = 500 * NsPerMs;

QString milliseconds(qint64 ns)
{
    return QString::number(double(ns) / 1e6, 'f', 1);
}

quint16 wordAt(const QByteArray &bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

} // namespace

Master::Master(const MasterSettings &settings) : m_settings(settings)
{
    m_line.setStopDescriptor(stopsignal::wakeDescriptor());
}

OpenFailure Master::open(const QString &device, int baud, QString *detail)
{
    m_baud = baud;
    if (looksLikeNetworkAddress(device)) {
        const std::optional<NetworkAddress> address = parseNetworkAddress(device, detail);
        if (!address)
            return OpenFailure::Other;
        m_network = *address;
        return connectNetwork(detail);
    }
    return m_line.openSerial(device, baud, detail);
}

OpenFailure Master::connectNetwork(QString *detail)
{
    qint64 handshakeNs = 0;
    const OpenFailure failure =
        m_line.connectTcp(*m_network, connectTimeoutFor(m_settings.timeoutMs), detail, &handshakeNs);
    if (failure != OpenFailure::None)
        return failure;
    m_mbap.restart();
    // The handshake is one round trip: the share of every answer's time that is the network's.
    trace(QStringLiteral("connected to %1 in %2 ms (one round trip on the network)")
              .arg(m_network->text(), milliseconds(handshakeNs)));
    return OpenFailure::None;
}

QString Master::peerName() const
{
    return throughGateway() ? QStringLiteral("the gateway") : QStringLiteral("the device server");
}

void Master::lose(const QString &why)
{
    m_line.close();
    m_lineLost = true;
    m_lostText = why;
    trace(lostText());
}

QString Master::lostText() const
{
    if (!m_lostText.isEmpty())
        return m_lostText;
    return m_network ? QStringLiteral("connection closed by %1").arg(peerName())
                     : QStringLiteral("went away (an adapter unplugged?)");
}

bool Master::setBaud(int baud)
{
    if (!m_line.setBaud(baud))
        return false;
    m_baud = baud;
    return true;
}

modbus::Classification Master::transact(const QByteArray &request)
{
    modbus::Classification result = exchange(request, Exchange::Until::Decided);
    // Tried again when the sensor gave no usable answer, as the logger's backoff counts it: a refusal
    // is the sensor's considered answer and would come again; a gateway's 0B only says the sensor
    // did not answer this time.
    for (int retry = 1; retry <= m_settings.retries && fieldlog::countsAsFailure(result) && !m_lineLost && !m_stopped;
         ++retry) {
        trace(QStringLiteral("retry %1 of %2").arg(retry).arg(m_settings.retries));
        result = exchange(request, Exchange::Until::Decided);
    }
    return result;
}

modbus::Classification Master::listen(const QByteArray &request)
{
    return exchange(request, Exchange::Until::Deadline);
}

modbus::Classification Master::exchange(const QByteArray &request, Exchange::Until until)
{
    m_stopped = false;
    m_lateAnswers = 0;
    if (m_lineLost)
        return {};
    takeLateBytes();
    if (m_lineLost)
        return {};
    // The traces of every poll are made only when asked for: their hex costs a poll more than its
    // exchange does.
    if (m_settings.verbose)
        trace(QStringLiteral("tx %1").arg(hexText(request)));
    const qint64 timeoutNs = qint64(m_settings.timeoutMs) * NsPerMs;
    QByteArray wire = request;
    if (throughGateway()) {
        wire = m_mbap.request(request).value_or(QByteArray());
        if (m_settings.verbose)
            trace(QStringLiteral("net tx %1").arg(hexText(wire)));
    }
    const BlockingLine::Wait written = m_line.writeAll(wire, m_line.now() + timeoutNs);
    if (written == BlockingLine::Wait::Lost)
        lose(lostText());
    if (written != BlockingLine::Wait::Ready) {
        m_stopped = written == BlockingLine::Wait::Stopped;
        return {};
    }
    // The response time starts when the last bit has left, not when the driver took the bytes; it
    // is shown only in the trace, and a logger's poll is spared the wait.
    if (m_settings.verbose)
        m_line.drainOutput();
    const qint64 writtenAt = m_line.now();
    m_exchange.begin(request, writtenAt, writtenAt + timeoutNs, until);
    await();
    m_exchange.close();
    const modbus::Classification result = m_exchange.verdict();

    if (m_settings.verbose) {
        QByteArray bytes;
        for (const modbus::Arrival &chunk : m_exchange.arrivals())
            bytes += chunk.bytes;
        const QString time = result.responseTime ? QStringLiteral(", %1 ms").arg(milliseconds(*result.responseTime))
                                                 : QString();
        const QString dropped = m_exchange.dropped() > 0
                                    ? QStringLiteral(", %1 more bytes not kept").arg(m_exchange.dropped())
                                    : QString();
        trace(QStringLiteral("rx %1 [%2%3%4]").arg(bytes.isEmpty() ? QStringLiteral("-") : hexText(bytes),
                                                   outcomeName(result), time, dropped));
    }
    return result;
}

void Master::await()
{
    const bool countBytes = !throughGateway(); // a gateway's answers come in ADUs: every arrival wakes
    qint64 deadline = m_exchange.deadline();
    bool stopSeen = false;
    while (m_exchange.isOpen()) {
        m_line.setWakeCount(countBytes ? m_exchange.bytesToWake() : 1);
        QByteArray chunk;
        const BlockingLine::Wait wait = m_line.read(deadline, &chunk, !stopSeen);
        if (wait == BlockingLine::Wait::Stopped) {
            // The answer in flight is a reading worth keeping, and mostly milliseconds away: it is
            // waited for a little longer, but no more than a stop may take.
            stopSeen = true;
            deadline = qMin(deadline, m_line.now() + StopGraceNs);
            continue;
        }
        if (wait == BlockingLine::Wait::Lost) {
            m_stopped = stopSeen;
            // What came before the close is judged all the same: half an answer, or none.
            const QString when = m_exchange.received() > 0 ? QStringLiteral("mid-answer")
                                                           : QStringLiteral("before the answer");
            lose(m_network ? QStringLiteral("connection closed by %1 %2").arg(peerName(), when) : QString());
            return;
        }
        if (wait == BlockingLine::Wait::TimedOut)
            break;
        if (!countBytes) {
            if (!takeAdus(chunk, true))
                return;
            continue;
        }
        // What each segment carried, as it comes: a device server's way of cutting an answer, and
        // where a connection that closed mid-answer left it.
        if (m_network && m_settings.verbose)
            trace(QStringLiteral("net rx %1").arg(hexText(chunk)));
        m_exchange.arrive(chunk, m_line.now());
    }
    // Bytes the line held back below the wake-up count: a short answer, read as the wait ends.
    if (countBytes && m_exchange.isOpen()) {
        const QByteArray rest = m_line.readWaiting(Exchange::KeptLimit);
        if (!rest.isEmpty())
            m_exchange.arrive(rest, m_line.now());
    }
    m_stopped = stopSeen && !m_exchange.decided();
}

bool Master::takeAdus(const QByteArray &bytes, bool transactionOpen)
{
    modbus::Classification lateOutcome;
    lateOutcome.outcome = modbus::Outcome::Late;
    for (const modbus::MbapMaster::Arrived &arrived : m_mbap.take(bytes)) {
        if (arrived.answer && transactionOpen) {
            if (m_settings.verbose)
                trace(QStringLiteral("net rx %1").arg(hexText(arrived.adu.wire)));
            m_exchange.arrive(arrived.adu.rtuFrame, m_line.now());
            continue;
        }
        // Another identifier answers another request: most often the one before, whose answer the
        // gateway sent after its timeout had passed. It is counted as late and never taken for this
        // request's answer, however well it would fit.
        if (transactionOpen)
            ++m_lateAnswers;
        if (m_settings.verbose)
            trace(QStringLiteral("net rx %1 [%2: transaction %3%4]")
                      .arg(hexText(arrived.adu.wire), outcomeName(lateOutcome))
                      .arg(arrived.adu.transactionId)
                      .arg(transactionOpen && m_mbap.awaited()
                               ? QStringLiteral(", not %1").arg(*m_mbap.awaited())
                               : QString()));
    }
    if (!m_mbap.broken())
        return true;
    // Past a header that no ADU can have the stream cannot be cut again: only a new connection is
    // sure to start at an ADU's first byte. The fault is the gateway's, not the sensor's.
    const QByteArray &header = m_mbap.brokenHeader();
    const QString what = header.size() >= modbus::MbapHeaderLength && wordAt(header, 2) != 0
                             ? QStringLiteral("protocol %1").arg(wordAt(header, 2))
                             : QStringLiteral("length %1").arg(header.size() >= 6 ? wordAt(header, 4) : 0);
    lose(QStringLiteral("the gateway sent a Modbus TCP header that no answer can have (%1: %2); check that the port "
                        "is the gateway's Modbus TCP port")
             .arg(what, hexText(header)));
    return false;
}

void Master::takeLateBytes()
{
    // Whatever is waiting arrived after the last transaction closed; it must not count for the next.
    bool closed = false;
    const QByteArray late = m_line.readWaiting(LateLimit, &closed);
    if (late.size() >= LateLimit) {
        // A peer that talks without end: what it sends is no answer to anything we asked.
        trace(QStringLiteral("%1 bytes or more waiting before the request; dropped").arg(LateLimit));
        m_line.discardInput();
    }
    // A gateway's are cut into ADUs all the same, so that the stream stays in step.
    if (throughGateway() && !late.isEmpty() && !takeAdus(late, false))
        return;
    if (m_network && closed) {
        // Gateways drop idle connections; one new connection, and a failure to make it is the end.
        trace(QStringLiteral("connection closed by %1 while idle; connecting again").arg(peerName()));
        QString detail;
        const OpenFailure failure = connectNetwork(&detail);
        if (failure != OpenFailure::None)
            lose(QStringLiteral("connection closed by %1 while idle, and connecting again failed: %2")
                     .arg(peerName(), openFailureWords(failure, detail)));
        return;
    }
    if (late.isEmpty() || !m_settings.verbose || throughGateway() || m_exchange.request().isEmpty())
        return;
    const modbus::Classification result = modbus::classifyLate(
        m_exchange.request(), m_exchange.writtenAt(), {{late.left(Exchange::KeptLimit), m_line.now()}});
    trace(QStringLiteral("rx %1 [%2]").arg(hexText(late.left(Exchange::KeptLimit)), outcomeName(result)));
}

void Master::trace(const QString &line) const
{
    if (!m_settings.verbose)
        return;
    std::fprintf(stderr, "%s %s\n", qPrintable(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"))),
                 qPrintable(line));
    std::fflush(stderr);
}

} // namespace cli
