// Finds sensors on the line: which baud rate answers the address read through 250, and which
// addresses of a range answer a read of register 0. A state machine on a timer and the link's
// arrival tap; it borrows the window's line for the run and gives it back as it found it.
#pragma once

#include "exchange.h"
#include "transactionclassifier.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

class LineLink;
struct RequestState;

// One answer worth listing: a rate (and address) where a sensor answered.
struct ScanFind
{
    qint32 baudRate = 0;
    int address = 0;       // the address the answer came from; 0 when collided
    bool collided = false; // several sensors answered at once, so no address can be read
};

enum class ScanEnd {
    Completed,
    Stopped,    // the operator stopped it
    PortClosed, // the port was not open, or refused a write
};

class SensorScan : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultAnswerTimeoutMs = 200;
    static constexpr int FirstAddress = 1;
    static constexpr int LastAddress = 247;
    // The rates the port panel offers, in its order.
    static QList<qint32> standardRates();

    // state is the window's: its lineLent flag keeps the window's receive handler off the scan's
    // answers.
    SensorScan(LineLink &link, RequestState &state, QObject *parent = nullptr);
    // Touches neither the link nor the state: at the program's end the window may be gone already.
    // Anyone else stops a run and waits for finished() first.
    ~SensorScan() override;

    // Applies from the next run; at least 20 ms.
    void setAnswerTimeout(int ms);
    int answerTimeout() const { return m_timeoutMs; }

    // Step one: the address read through 250 at each rate (over the network at the rate in force
    // alone, and through a Modbus TCP gateway as step two over every address). False when a run is
    // going on; a port that is not open ends the run at once with ScanEnd::PortClosed.
    bool scanRates(const QList<qint32> &rates);
    // Step two: register 0 of each address first..last (clamped to 1..247) at one rate.
    bool scanAddresses(qint32 baudRate, int first, int last);
    // The request out now finishes (its answer or its timeout), then the run ends as Stopped.
    void stop();

    bool isRunning() const { return m_running; }
    int probesDone() const { return m_next; }
    int probeCount() const { return int(m_probes.size()); }
    // At most: every probe still to go waits its whole timeout.
    qint64 msLeft() const;

    // The request of each probe, as it goes out.
    static QByteArray rateProbe();
    static QByteArray addressProbe(int address);
    // What one probe's bytes say: a sensor and its address, a collision, or nothing (nullopt).
    // request is the probe, classification the classifier's verdict over what arrived.
    static std::optional<ScanFind> judge(const QByteArray &request, const modbus::Classification &classification);

signals:
    void found(const ScanFind &find);
    // After each probe.
    void progressed(int done, int total);
    void finished(ScanEnd end);

private:
    struct Probe
    {
        qint32 baudRate;
        QByteArray request;
    };

    bool begin(QList<Probe> probes);
    void sendNext();
    void onArrived(const QByteArray &bytes);
    void closeProbe();
    void end(ScanEnd how);
    void borrowLine();
    void returnLine();

    LineLink &m_link;
    RequestState &m_state;
    QTimer m_answerTimer;
    QTimer m_sendTimer;
    QElapsedTimer m_clock;
    int m_timeoutMs = DefaultAnswerTimeoutMs;

    QList<Probe> m_probes;
    int m_next = 0; // probes finished
    bool m_running = false;
    bool m_waiting = false; // a probe is out and its answer awaited
    bool m_stopAsked = false;
    Exchange m_exchange; // the probe out

    // What the line was before the run, put back afterwards.
    qint32 m_savedRate = 0;
    int m_savedExpected = 0;
    QMetaObject::Connection m_tap;
};
