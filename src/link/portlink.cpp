#include "portlink.h"

#include "portmap.h"
#include "tcpconnect.h"

PortLink::PortLink(QString homeDir, QObject *parent)
    : LineLink(parent), m_homeDir(homeDir), m_serial(std::move(homeDir))
{
    follow(m_serial);
    follow(m_tcp);
}

void PortLink::follow(LineLink &backend)
{
    // The backend's own arrival buffer is not the one anybody reads: its bytes are taken as they
    // are passed on, and counted against the threshold here. Its echo removal stays off for the
    // same reason; this link removes the echo.
    connect(&backend, &LineLink::dataArrived, this, [this, &backend](const QByteArray &bytes) {
        backend.takeArrived();
        deliver(bytes);
    });
    connect(&backend, &LineLink::lineError, this, [this](LineError error) { reportError(error); });
    connect(&backend, &LineLink::strayAnswer, this, &LineLink::strayAnswer);
}

bool PortLink::devicePresent(const PortSettings &settings) const
{
    const QString device = portDevice(settings.port, m_homeDir);
    if (!looksLikeNetworkAddress(device))
        return m_serial.devicePresent(settings);
    const auto address = parseNetworkAddress(device);
    return address && peerListening(*address);
}

bool PortLink::peerListening(const NetworkAddress &address) const
{
    // Asked once a second while a lost connection is waited for. A blocking connect would hold the
    // window for as long as an unreachable host takes to time out, and an open that fails would
    // put a row in the log at every look; so a connection is begun here and seen to at the next
    // look: made (dropped again at once, the reopen makes its own), refused (begun again), or
    // still pending (given up after the connect timeout, then begun again).
    switch (m_probe.state()) {
    case QAbstractSocket::ConnectedState:
        m_probe.abort();
        return true;
    case QAbstractSocket::UnconnectedState:
        m_probe.connectToHost(address.host, address.port);
        m_probeStarted.start();
        return false;
    default:
        if (m_probeStarted.hasExpired(MinimumConnectTimeoutMs))
            m_probe.abort();
        return false;
    }
}

std::optional<quint16> PortLink::requestTransactionId() const
{
    return m_active ? m_active->requestTransactionId() : std::nullopt;
}

std::optional<double> PortLink::connectMs() const
{
    return m_active ? m_active->connectMs() : std::nullopt;
}

bool PortLink::openDevice(const PortSettings &settings)
{
    // A device server may take one connection at a time: a look's must not hold it.
    m_probe.abort();
    // An entry that names no device opens nothing (an unexplained failure: the caller says why).
    const std::optional<QString> device = mappedPortDevice(settings.port, m_homeDir);
    if (!device)
        return false;
    m_active = &m_serial;
    if (looksLikeNetworkAddress(*device)) {
        const auto address = parseNetworkAddress(*device);
        if (!address) {
            // Written as an address but not a sound one: there is nothing to connect to.
            setOpenFailure(OpenFailure::HostNotFound);
            return false;
        }
        m_tcp.setAddress(*address);
        m_active = &m_tcp;
    }
    if (m_active->open(settings))
        return true;
    setOpenFailure(m_active->openFailure());
    return false;
}

void PortLink::closeDevice()
{
    if (m_active)
        m_active->close();
}

bool PortLink::deviceOpen() const
{
    return m_active && m_active->isOpen();
}

bool PortLink::applyBaudRate(qint32 baudRate)
{
    return m_active && m_active->setBaudRate(baudRate);
}

bool PortLink::writeDevice(const QByteArray &bytes)
{
    return m_active && m_active->write(bytes);
}
