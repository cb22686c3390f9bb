// The link over the network, to a sensor bus behind a serial device server (RTU over TCP: the RTU
// bytes pass unchanged) or a Modbus TCP gateway (each RTU frame written goes out as an MBAP ADU,
// each answer comes back as its RTU frame with the CRC computed), so that the taps, the threshold
// and everything above see RTU frames either way. A connection that ends while open is closed here
// and reported as the device gone, as an unplugged adapter is. The connection is made by the one
// TCP connect kt-sensor uses too (tcpconnect.h).
#pragma once

#include "mbap.h"
#include "networkaddress.h"
#include "linelink.h"

#include <QTcpSocket>
#include <optional>

class TcpLink : public LineLink
{
    Q_OBJECT
public:
    explicit TcpLink(QObject *parent = nullptr);
    // Closes without a word: whoever listened for the line's errors may be gone already.
    ~TcpLink() override;

    // What the next open connects to; the port number of the settings is not used.
    void setAddress(const NetworkAddress &address) { m_address = address; }
    NetworkAddress address() const { return m_address; }

    bool rateSetRemotely() const override { return true; }
    bool forwardsByAddress() const override { return m_address.framing == NetworkFraming::ModbusTcp; }
    std::optional<quint16> requestTransactionId() const override;
    std::optional<double> connectMs() const override { return m_connectMs; }

protected:
    bool openDevice(const PortSettings &settings) override;
    void closeDevice() override;
    bool deviceOpen() const override;
    bool applyBaudRate(qint32 baudRate) override;
    bool writeDevice(const QByteArray &bytes) override;

private:
    void readArrived();
    void onError(QAbstractSocket::SocketError error);
    // The connection ended while open: closed here and reported once as the device gone.
    void connectionLost();
    // Ends the connection without reporting anything (our own close, a failed open).
    void abortQuietly();

    NetworkAddress m_address;
    QTcpSocket m_socket;
    modbus::MbapMaster m_mbap;
    std::optional<double> m_connectMs;
    bool m_connected = false; // open as far as the link is concerned; the socket may lag behind
};
