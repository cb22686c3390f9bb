// The window's link: a port number opens whatever the port map names for it, a serial device
// through SerialPortLink or a network address (tcp://, modbus-tcp://) through TcpLink, chosen anew at
// each open. Whoever holds the link (the panels, the line monitor, the scan) sees the same verbs,
// taps and threshold whichever it is.
#pragma once

#include "serialportlink.h"
#include "tcplink.h"

#include <QElapsedTimer>
#include <QTcpSocket>

class PortLink : public LineLink
{
    Q_OBJECT
public:
    // homeDir holds the ports/ map that names the device or address of each port number.
    explicit PortLink(QString homeDir, QObject *parent = nullptr);

    // For a network address, whether a connection to it could be made: a look that neither blocks
    // nor counts as an open (see peerListening).
    bool devicePresent(const PortSettings &settings) const override;
    bool rateSetRemotely() const override { return m_active && m_active->rateSetRemotely(); }
    bool forwardsByAddress() const override { return m_active && m_active->forwardsByAddress(); }
    std::optional<quint16> requestTransactionId() const override;
    std::optional<double> connectMs() const override;

protected:
    bool openDevice(const PortSettings &settings) override;
    void closeDevice() override;
    bool deviceOpen() const override;
    bool applyBaudRate(qint32 baudRate) override;
    bool writeDevice(const QByteArray &bytes) override;

private:
    void follow(LineLink &backend);
    bool peerListening(const NetworkAddress &address) const;

    QString m_homeDir;
    SerialPortLink m_serial;
    TcpLink m_tcp;
    LineLink *m_active = nullptr; // the backend of the open line, or of the last open
    // The connection a look at a network address has begun, looked at again by the next look.
    mutable QTcpSocket m_probe;
    mutable QElapsedTimer m_probeStarted;
};
