// The window's listener on a port of its own: the port opened for reading only, each read stamped
// with its time and handed to the listener's core, the core ticked while the line is quiet. What
// it hears goes out as signals; nothing here can write to the port.
#pragma once

#include "buslistener.h"
#include "listenclock.h"

#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <memory>

class ListenPort : public QObject
{
    Q_OBJECT
public:
    explicit ListenPort(QObject *parent = nullptr);
    ~ListenPort() override;

    // false with the system's reason when the device does not open.
    bool open(const QString &device, int baudRate, int answerTimeoutMs, QString *reason);
    // What is still open is closed and reported first.
    void close();
    bool isOpen() const { return m_port.isOpen(); }
    // As given to open().
    QString device() const { return m_device; }
    const std::map<int, listening::AddressTally> &tallies() const;
    // Nanoseconds since the Unix epoch on the monotonic clock, the time of every frame.
    qint64 nowNs() const;

signals:
    void heard(const listening::Heard &heard);
    void lost();

private:
    void readArrived();
    void tick();
    void report(const listening::Heard &heard);

    QSerialPort m_port;
    QString m_device;
    QTimer m_ticker;
    std::unique_ptr<listening::BusListener> m_listener;
    listening::ListenClock m_clock;
};
