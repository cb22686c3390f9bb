// The serial control every handler talks through: the operations of the old comm control
// (port number, settings text, open state, input buffer, receive threshold, output) and its one
// event. Backends supply the device; the buffer and the threshold rule live here so that the
// QSerialPort backend and the test fake raise the receive event in exactly the same way.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace CommEvents {
constexpr int Receive = 2; // bytes have arrived
constexpr int Break = 1001;
constexpr int Frame = 1004;      // framing error
constexpr int Overrun = 1006;    // hardware overrun
constexpr int RxOver = 1008;     // receive buffer overflow
constexpr int RxParity = 1009;   // parity error
constexpr int TxFull = 1010;     // write refused
constexpr int DeviceLost = 1011; // the device went away while open (USB adapter unplugged)
} // namespace CommEvents

class SerialControl : public QObject
{
    Q_OBJECT
public:
    explicit SerialControl(QObject *parent = nullptr);

    // Port number, 1 for the first port. Refused (false) while the port is open.
    bool setCommPort(qint16 port);
    qint16 commPort() const { return m_commPort; }

    // "9600,N,8,1": only no parity, 8 data bits and 1 stop bit are offered.
    bool setSettings(const QString &settings);
    QString settings() const { return m_settings; }
    qint32 baudRate() const { return m_baudRate; }

    // true opens, false closes; reading gives whether it is open now.
    bool setPortOpen(bool open);
    bool portOpen() const;

    void setInputMode(int mode) { m_inputMode = mode; }
    int inputMode() const { return m_inputMode; }
    void setInputLen(int len) { m_inputLen = len; }
    // Only 0 is meaningful: it discards what waits.
    void setInBufferCount(int count);
    int inBufferCount() const { return int(m_input.size()); }
    void setOutBufferCount(int count);
    void setSThreshold(int threshold) { m_sThreshold = threshold; }
    // Setting the threshold raises no event by itself; the next arrival is checked against it.
    void setRThreshold(int threshold) { m_rThreshold = threshold; }
    int rThreshold() const { return m_rThreshold; }

    // Takes all waiting bytes (or InputLen of them when it is above 0), oldest first.
    QByteArray input();
    // Writes the bytes; false when the port is closed or the write is refused.
    bool output(const QByteArray &bytes);

    int commEvent() const { return m_commEvent; }

signals:
    // Raised on the owner's thread: bytes reached the threshold, or the line reported an error.
    void comm();

protected:
    // Called by the backend for every arrival of bytes.
    void deliver(const QByteArray &bytes);
    // Called by the backend for a line or device error (an event other than Receive).
    void raiseEvent(int event);

    virtual bool openDevice(qint16 port, qint32 baudRate) = 0;
    virtual void closeDevice() = 0;
    virtual bool deviceOpen() const = 0;
    virtual bool applyBaudRate(qint32 baudRate) = 0;
    virtual bool writeDevice(const QByteArray &bytes) = 0;
    virtual void discardDeviceOutput() {}

private:
    qint16 m_commPort = 1;
    QString m_settings = QStringLiteral("9600,N,8,1");
    qint32 m_baudRate = 9600;
    int m_inputMode = 0;
    int m_inputLen = 0;
    int m_sThreshold = 0;
    int m_rThreshold = 0;
    int m_commEvent = 0;
    QByteArray m_input;
};
