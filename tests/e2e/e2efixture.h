// The whole program against the simulated sensor: a socat pty pair, kt-sensor-sim on one end and
// the main window over the real QSerialPort backend on the other, in a private home whose COM1 is
// the client end. Records what the window showed at every serial event, and measures spinning.
#pragma once

#include "linkview.h"
#include "clientarea.h"
#include "linelink.h"
#include "recordingmessages.h"
#include "simbench.h"
#include "windowdriver.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

class SerialPortLink;

// The window as the operator saw it right after it handled one serial event.
struct SeenEvent
{
    std::optional<LineError> error; // none: the expected bytes had arrived
    qint32 eventCount = 0;
    QString received;  // txtState
    QStringList boxes; // the watched boxes, in the order they were named
    Light light = Light::NotConnected;
};

class E2EFixture : public WindowDriver
{
public:
    E2EFixture();
    ~E2EFixture();

    E2EFixture(const E2EFixture &) = delete;
    E2EFixture &operator=(const E2EFixture &) = delete;

    static QString simulatorProgram();
    static bool haveSocat() { return !SimBench::socatPath().isEmpty(); }

    // Line, simulator with these options, then the window and its start-up (which opens COM1).
    bool start(const QStringList &simulatorOptions, QString *error);

    ClientArea &window() { return *m_window; }
    QString home() const { return m_home.path(); }
    SerialPortLink &serial() { return *m_serial; }
    RequestState &state() { return m_window->state(); }
    SimBench &bench() { return m_bench; }

    // Boxes whose text each SeenEvent keeps; txtValue_0 and txtValue_1 unless changed.
    void watch(const QStringList &boxes) { m_watched = boxes; }
    const QList<SeenEvent> &seen() const { return m_seen; }
    // Every byte the line delivered since the last request went out, as a monitor taps them.
    const QByteArray &arrivedSinceWrite() const { return m_arrivedSinceWrite; }

    // The simulator's log lines with this tag ("rx", "tx", "drop", "address").
    QStringList simLog(const QString &tag) { return m_bench.simulatorLog(tag); }
    // How the receive monitor shows the bytes of a tx log line.
    static QString shownAs(const QString &txLine) { return QLatin1Char(' ') + txLine; }

    // Runs the event loop for windowMs and returns the CPU time this process used meanwhile as a
    // share of that window: a notifier or timer firing without end shows as close to 1.
    static double cpuShareOver(int windowMs);

    RecordingMessages messages;

private:
    void record(std::optional<LineError> error);

    SimBench m_bench;
    QTemporaryDir m_home;
    std::unique_ptr<SerialPortLink> m_serial;
    std::unique_ptr<ClientArea> m_window;
    QStringList m_watched{QStringLiteral("txtValue_0"), QStringLiteral("txtValue_1")};
    QList<SeenEvent> m_seen;
    QByteArray m_arrivedSinceWrite;
};
