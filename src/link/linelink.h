// The window's line to the bus, which every command talks through in its own verbs: open a port
// with its settings, close, write, expect an answer of N bytes, take what arrived, discard input.
// Backends supply the device (a serial port, or a TCP connection to a device server or gateway);
// the arrival buffer and the threshold rule live here, so that every backend and the test fake
// raise "the expected bytes are there" in exactly the same way.
#pragma once

#include "openfailure.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

// What a line reports besides data. A backend maps its own errors onto these.
enum class LineError {
    Break,
    Framing,
    Overrun,
    ReceiveOverflow,
    Parity,
    WriteRefused,
    DeviceLost, // the device went away while open (USB adapter unplugged); the port is closed
};


// Only no parity, 8 data bits and 1 stop bit are offered; the rate is what varies.
struct PortSettings
{
    qint16 port = 1; // 1 for the first port
    qint32 baudRate = 9600;
};

// The rate of a settings text such as "9600,N,8,1", or nothing for any other shape or a rate of 0.
std::optional<qint32> baudRateOfSettingsText(const QString &text);

class LineLink : public QObject
{
    Q_OBJECT
public:
    // Bytes waiting to be taken, at most; past it arrivals are dropped (see deliver).
    static constexpr qsizetype InputLimit = 4096;

    explicit LineLink(QObject *parent = nullptr);

    // Refused while open, for a port below 1 or a rate that is not positive, or when the device
    // does not open.
    bool open(const PortSettings &settings);
    void close();
    bool isOpen() const;
    // Why the last open failed; None after one that succeeded.
    OpenFailure openFailure() const { return m_openFailure; }
    // The settings of the last open, with any rate changed since.
    PortSettings settings() const { return m_settings; }
    // Changes the rate of the open line (or of the next open); refused for a rate that is not positive.
    bool setBaudRate(qint32 baudRate);

    // false when the port is closed or the write is refused.
    bool write(const QByteArray &bytes);

    // A cheap look (no open) whether the device that these settings open is there at all; a backend
    // that cannot tell says yes and leaves the answer to the open.
    virtual bool devicePresent(const PortSettings &settings) const
    {
        Q_UNUSED(settings);
        return true;
    }

    // Raise expectedArrived whenever an arrival leaves at least byteCount bytes waiting; 0 never
    // raises it. Setting it checks nothing by itself: the next arrival is checked.
    void expect(int byteCount) { m_expected = byteCount; }
    int expected() const { return m_expected; }
    // Takes every waiting byte, oldest first.
    QByteArray takeArrived();
    void discardInput();

    // 去除回显, for an RS-485 adapter that sends every request back: one copy of the request at the
    // head of what arrives after a write is dropped before the threshold counts it. A write's answer
    // equal to its request is then the second copy. Off by default; the taps still see every byte.
    void setRemoveEcho(bool on);

    // The line's rate is set in a device server or gateway on the network, not by this link: a rate
    // changed here reaches the same line at the same rate.
    virtual bool rateSetRemotely() const { return false; }
    // A Modbus TCP gateway forwards a request by its address (the unit identifier) and passes an
    // answer only from the address it asked.
    virtual bool forwardsByAddress() const { return false; }

    // Over a Modbus TCP gateway: the transaction identifier the last request went out with, for
    // showing the bytes as they went on the network. Nothing over a serial line or RTU over TCP.
    virtual std::optional<quint16> requestTransactionId() const { return std::nullopt; }
    // Over the network: how long the last open's connection took to be made, in milliseconds (the
    // network's round trip, without any sensor in it).
    virtual std::optional<double> connectMs() const { return std::nullopt; }

signals:
    // An arrival left at least the expected number of bytes waiting (once per arrival at most).
    void expectedArrived();
    void lineError(LineError error);
    // Taps for a monitor: every chunk written successfully, every chunk as it arrives (before the
    // threshold is checked).
    void dataWritten(const QByteArray &bytes);
    void dataArrived(const QByteArray &bytes);
    // An answer that the link knows answers no request awaiting one (a Modbus TCP answer carrying
    // another transaction's identifier), as its RTU frame. It bypasses the arrival buffer and the
    // threshold: it is never taken as the current request's answer.
    void strayAnswer(const QByteArray &rtuFrame, quint16 transactionId);

protected:
    // Called by the backend for every arrival of bytes.
    void deliver(const QByteArray &bytes);
    void reportError(LineError error) { emit lineError(error); }
    // For openDevice to say why it failed; a failure it does not explain counts as Other.
    void setOpenFailure(OpenFailure why) { m_openFailure = why; }

    virtual bool openDevice(const PortSettings &settings) = 0;
    virtual void closeDevice() = 0;
    virtual bool deviceOpen() const = 0;
    virtual bool applyBaudRate(qint32 baudRate) = 0;
    virtual bool writeDevice(const QByteArray &bytes) = 0;

private:
    // What of bytes is not the awaited echo; holds back a head that may still become one.
    QByteArray withoutEcho(const QByteArray &bytes);
    void forgetEcho();

    PortSettings m_settings;
    OpenFailure m_openFailure = OpenFailure::None;
    int m_expected = 0;
    QByteArray m_arrived;
    bool m_overflowed = false; // said since the buffer was last emptied
    bool m_removeEcho = false;
    QByteArray m_echo;     // the request whose copy is awaited, empty when none is
    QByteArray m_echoHeld; // the bytes of it that have arrived so far
};
