/*
 * Runs socat or a Python gateway as a child process and reports success only once its output shows
 * that it is ready. Both start functions take the same path: count the matching lines already
 * logged, launch in a separate process group, then wait for one more such line. The logs outlive a
 * stop, so later starts and tests can still count in them. No event loop is needed, because
 * collect() pulls output from the pipe whenever a log is read or waited for. UnansweredPort stands
 * apart and works with plain sockets.
 */
#include "networkbench.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTcpServer>

#include "simbench.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int StartupTimeoutMs = 10000;

// A process started in a group of its own, so that stopping it reaches the children socat forks
// for its connections as well.
void startInOwnGroup(QProcess &process, const QString &program, const QStringList &arguments)
{
    // Runs in the child between fork and exec, so the group exists before the program can fork.
    // Its id equals the child's process id, which stopGroup() relies on.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(program, arguments);
}

} // namespace

NetworkBench::NetworkBench() = default;

NetworkBench::~NetworkBench()
{
    // QProcess's own destructor would kill only the process it started, not the children in its
    // group.
    stopGroup(m_gateway);
    stopGroup(m_deviceServer);
}

// Returns 0 when no listener could be opened. The port is not reserved, so another process may
// take it before the caller does.
quint16 NetworkBench::freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

QString NetworkBench::pythonPath()
{
    return QStringLiteral("/usr/bin/python3");
}

bool NetworkBench::havePymodbus()
{
    // The probe runs on the first call and its result holds for the rest of the process, even if
    // it failed or timed out.
    static const bool have = [] {
        if (!QFileInfo(pythonPath()).isExecutable())
            return false;
        QProcess probe;
        probe.start(pythonPath(), {QStringLiteral("-c"), QStringLiteral("import pymodbus.server.async_io, serial")});
        return probe.waitForFinished(StartupTimeoutMs) && probe.exitStatus() == QProcess::NormalExit
               && probe.exitCode() == 0;
    }();
    return have;
}

QString NetworkBench::gatewayScript()
{
    return QStringLiteral(KT_MODBUS_GATEWAY_SCRIPT);
}

QString NetworkBench::address(Peer peer, quint16 port)
{
    return (peer == Peer::Gateway ? QStringLiteral("modbus-tcp://127.0.0.1:%1") : QStringLiteral("tcp://127.0.0.1:%1"))
        .arg(port);
}

bool NetworkBench::start(Peer peer, const QString &device, quint16 port, QString *error, int gatewaySeconds,
                         const QStringList &gatewayUnits)
{
    return peer == Peer::Gateway ? startGateway(device, port, error, gatewaySeconds, gatewayUnits)
                                 : startDeviceServer(device, port, error);
}

void NetworkBench::stop(Peer peer)
{
    if (peer == Peer::Gateway)
        stopGateway();
    else
        stopDeviceServer();
}

bool NetworkBench::startDeviceServer(const QString &device, quint16 port, QString *error)
{
    const QString socat = SimBench::socatPath();
    if (socat.isEmpty()) {
        *error = QStringLiteral("socat not found");
        return false;
    }
    // A half line left by an earlier run must not be joined to the first line of this one.
    m_deviceServerBuffer.clear();
    // collect() reads one channel and socat writes its diagnostics to stderr, so unmerged they
    // would not reach the log.
    m_deviceServer.setProcessChannelMode(QProcess::MergedChannels);
    // Started again at the same port, the earlier run's line is in the log already: wait for one more.
    const QString listening = QStringLiteral("listening on AF=2 127.0.0.1:%1").arg(port);
    // If two earlier runs left two matches, the wait below asks for a third.
    const int listeningBefore = int(m_deviceServerLines.filter(listening).size());
    // fork: a device server takes the next connection once one has ended, and a client that
    // reconnects finds it there. One connection at a time, as a device server in TCP server mode
    // has it, and the one that ended let go at once (-t 0): two relays on the line at once would
    // take each other's answers.
    startInOwnGroup(m_deviceServer, socat,
                    {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("-t"), QStringLiteral("0"),
                     QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork,max-children=1").arg(port),
                     QStringLiteral("OPEN:%1,rawer").arg(device)});
    if (!m_deviceServer.waitForStarted(StartupTimeoutMs)) {
        *error = QStringLiteral("socat did not start: %1").arg(m_deviceServer.errorString());
        return false;
    }
    // Being started does not mean listening: if socat cannot bind, it exits, the wait ends early,
    // and the error carries the log.
    if (!waitForLines(m_deviceServer, m_deviceServerBuffer, m_deviceServerLines, listening, listeningBefore + 1,
                      StartupTimeoutMs)) {
        *error = QStringLiteral("socat does not listen on %1: %2")
                     .arg(port)
                     .arg(m_deviceServerLines.join(QLatin1Char('|')));
        return false;
    }
    return true;
}

void NetworkBench::stopDeviceServer()
{
    stopGroup(m_deviceServer);
    // Collected after the end, so the last lines are in the log before the next start counts its
    // matches.
    collect(m_deviceServer, m_deviceServerBuffer, m_deviceServerLines);
}

bool NetworkBench::startGateway(const QString &device, quint16 port, QString *error, int timeoutSeconds,
                                const QStringList &units)
{
    if (!havePymodbus()) {
        *error = QStringLiteral("%1 cannot import pymodbus").arg(pythonPath());
        return false;
    }
    m_gatewayBuffer.clear();
    m_gateway.setProcessChannelMode(QProcess::MergedChannels);
    const QString ready = QStringLiteral("ready %1").arg(port);
    const int readyBefore = int(m_gatewayLines.filter(ready).size());
    // With -u Python does not buffer its output; otherwise the ready line could sit in the
    // interpreter while the wait below ran out.
    QStringList arguments{QStringLiteral("-u"), gatewayScript(), QStringLiteral("--port"), QString::number(port),
                          QStringLiteral("--serial"), device, QStringLiteral("--timeout"),
                          QString::number(timeoutSeconds)};
    // Units 1 and 17 go as the single argument 1,17.
    if (!units.isEmpty())
        arguments << QStringLiteral("--units") << units.join(QLatin1Char(','));
    startInOwnGroup(m_gateway, pythonPath(), arguments);
    if (!m_gateway.waitForStarted(StartupTimeoutMs)) {
        *error = QStringLiteral("the gateway did not start: %1").arg(m_gateway.errorString());
        return false;
    }
    if (!waitForGatewayLog(ready, readyBefore + 1, StartupTimeoutMs)) {
        *error = QStringLiteral("no ready line from the gateway: %1").arg(gatewayLog().join(QLatin1Char('|')));
        return false;
    }
    return true;
}

void NetworkBench::stopGateway()
{
    stopGroup(m_gateway);
    collect(m_gateway, m_gatewayBuffer, m_gatewayLines);
}

QStringList NetworkBench::gatewayLog()
{
    collect(m_gateway, m_gatewayBuffer, m_gatewayLines);
    return m_gatewayLines;
}

bool NetworkBench::waitForGatewayLog(const QString &text, int count, int timeoutMs)
{
    return waitForLines(m_gateway, m_gatewayBuffer, m_gatewayLines, text, count, timeoutMs);
}

// Counts over the whole log, not only new lines, so a caller waiting for a new occurrence passes
// the earlier count plus one. Returns false at the deadline or once the process has ended.
bool NetworkBench::waitForLines(QProcess &process, QByteArray &buffer, QStringList &lines, const QString &text,
                                int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Collecting comes before the checks, so a line written just before the process ended
        // still counts.
        collect(process, buffer, lines);
        if (lines.filter(text).size() >= count)
            return true;
        if (deadline.hasExpired() || process.state() != QProcess::Running)
            return false;
        // The time left may reach 0 after the check above; the wait is then 1 ms and the next pass
        // ends the loop.
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

void NetworkBench::collect(QProcess &process, QByteArray &buffer, QStringList &lines)
{
    if (process.openMode() == QIODevice::NotOpen)
        return;
    // Without an event loop QProcess reads its pipe only when asked.
    while (process.state() == QProcess::Running && process.waitForReadyRead(0)) {
    }
    buffer += process.readAll();
    qsizetype newline;
    // Only complete lines move to the log. From "ready 5\nlo" the log gains "ready 5", and "lo"
    // stays in the buffer until its newline arrives.
    while ((newline = buffer.indexOf('\n')) >= 0) {
        lines.append(QString::fromLocal8Bit(buffer.left(newline)).trimmed());
        buffer.remove(0, newline + 1);
    }
}

void NetworkBench::stopGroup(QProcess &process)
{
    // A process that is not running has id 0, and kill() with 0 would signal the test's own group.
    if (process.state() == QProcess::NotRunning)
        return;
    // The group is the process's own (see startInOwnGroup): the process and its forked children.
    const auto group = static_cast<pid_t>(process.processId());
    ::kill(-group, SIGTERM);
    // This waits for the group's leader only, since QProcess does not know the forked children;
    // SIGKILL then goes to the whole group.
    if (!process.waitForFinished(5000)) {
        ::kill(-group, SIGKILL);
        process.waitForFinished(5000);
    }
}

UnansweredPort::UnansweredPort()
{
    // The port stays 0, so bind() takes a free one, and getsockname() writes it back for the
    // connect below and for m_port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(m_listener, 0) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    // A backlog of 0 leaves room for one connection nobody accepts; this one takes it.
    m_queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // This blocking connect succeeds without accept(), because the kernel completes the handshake
    // for a queued connection. m_port is set only afterwards, so a port other than 0 means the
    // place is taken.
    if (m_queued < 0 || ::connect(m_queued, reinterpret_cast<sockaddr *>(&address), length) != 0)
        return;
    m_port = ntohs(address.sin_port);
}

// The listener has to stay open as long as the port is in use: once closed, the kernel refuses
// connections at once instead of leaving them waiting.
UnansweredPort::~UnansweredPort()
{
    if (m_queued >= 0)
        ::close(m_queued);
    if (m_listener >= 0)
        ::close(m_listener);
}
