#include "tcplink.h"

#include "tcpconnect.h"

#include <unistd.h>

namespace {

// What the socket reads ahead of us at most: a peer that sends faster than the window takes its
// bytes is held back by TCP itself, not by our memory.
constexpr qint64 ReadAheadLimit = 16 * 1024;

} // namespace

TcpLink::TcpLink(QObject *parent) : LineLink(parent)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, &TcpLink::readArrived);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &TcpLink::onError);
    connect(&m_socket, &QTcpSocket::disconnected, this, &TcpLink::connectionLost);
}

TcpLink::~TcpLink()
{
    // The socket says `disconnected` as it is destroyed; that is no lost connection.
    m_socket.disconnect(this);
    abortQuietly();
}

std::optional<quint16> TcpLink::requestTransactionId() const
{
    // Asked as the write tap fires, while the request just written awaits its answer.
    if (m_address.framing != NetworkFraming::ModbusTcp)
        return std::nullopt;
    return m_mbap.awaited();
}

bool TcpLink::openDevice(const PortSettings &settings)
{
    Q_UNUSED(settings); // the rate is set in the device server or gateway, not over the network
    m_connectMs.reset();
    m_mbap.restart();
    // Waited for here, as a serial port's open is: the link's open says at once whether it worked.
    // The window waits for no answer of its own, so the connection gets the least a connect gets.
    const Connection connection = connectTcp(m_address, MinimumConnectTimeoutMs);
    if (connection.failure != OpenFailure::None) {
        setOpenFailure(connection.failure);
        return false;
    }
    m_socket.setReadBufferSize(ReadAheadLimit);
    if (!m_socket.setSocketDescriptor(connection.descriptor)) {
        ::close(connection.descriptor);
        setOpenFailure(OpenFailure::Other);
        return false;
    }
    m_connectMs = double(connection.handshakeNs) / 1e6;
    m_connected = true;
    return true;
}

void TcpLink::closeDevice()
{
    // At once, without waiting for the peer: the next open may follow straight away.
    abortQuietly();
}

bool TcpLink::deviceOpen() const
{
    return m_connected;
}

bool TcpLink::applyBaudRate(qint32 baudRate)
{
    // The line's rate is the device server's or gateway's setting; nothing to change from here.
    Q_UNUSED(baudRate);
    return true;
}

bool TcpLink::writeDevice(const QByteArray &bytes)
{
    QByteArray wire = bytes;
    if (m_address.framing == NetworkFraming::ModbusTcp) {
        const auto adu = m_mbap.request(bytes);
        if (!adu)
            return false;
        wire = *adu;
    }
    if (m_socket.write(wire) != wire.size())
        return false;
    m_socket.flush();
    return true;
}

void TcpLink::readArrived()
{
    const QByteArray bytes = m_socket.readAll();
    if (m_address.framing == NetworkFraming::RtuOverTcp) {
        deliver(bytes);
        return;
    }
    for (const modbus::MbapMaster::Arrived &arrived : m_mbap.take(bytes)) {
        if (arrived.answer)
            deliver(arrived.adu.rtuFrame);
        else
            emit strayAnswer(arrived.adu.rtuFrame, arrived.adu.transactionId);
    }
    // Bytes that cannot begin an ADU: where the next one starts is lost for good on this
    // connection. A new connection starts clean, as the reopen after a lost device makes one.
    if (m_mbap.broken())
        connectionLost();
}

void TcpLink::onError(QAbstractSocket::SocketError error)
{
    Q_UNUSED(error);
    // Open failures are the open's result; any error on an open connection ends it (a peer that
    // closes reports RemoteHostClosedError, then `disconnected`; one of them is enough).
    connectionLost();
}

void TcpLink::connectionLost()
{
    if (!m_connected)
        return;
    m_connected = false;
    // Bytes that came before the close are still the line's.
    if (m_socket.bytesAvailable() > 0)
        readArrived();
    abortQuietly();
    reportError(LineError::DeviceLost);
}

void TcpLink::abortQuietly()
{
    m_connected = false;
    m_socket.abort();
    m_mbap.restart();
}
