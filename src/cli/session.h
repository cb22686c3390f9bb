// One run of a kt-sensor command: the checked invocation, the master on the open port, where the
// results go, and the words for a transaction that failed.
#pragma once

#include "cliargs.h"
#include "master.h"
#include "resultwriter.h"

#include <QByteArray>
#include <optional>

namespace cli {

enum class ExitStatus { Ok = 0, SensorFault = 1, Usage = 2, PortUnavailable = 3 };

class Session
{
public:
    explicit Session(const Invocation &run);

    const Invocation &run() const { return m_run; }
    Master &master() { return m_master; }

    // Opens --port at --baud and the output file; on failure says why and gives the exit status.
    std::optional<ExitStatus> open();
    std::optional<ExitStatus> openOutput();
    // Sends request and returns its answer, or says on standard error what went wrong (what names
    // the step: "read of moisture-scale") and returns nothing.
    std::optional<QByteArray> ask(const QString &what, const QByteArray &request);
    bool write(const Record &record);
    // Why the last ask came back empty: the sensor (1), or the port gone (3).
    ExitStatus failureStatus() const;

    static void message(const QString &text);
    // What a failed transaction tells a technician: the outcome, where, and what to check.
    void reportFailure(const QString &what, quint8 address, const modbus::Classification &result);

private:
    Invocation m_run;
    Master m_master;
    ResultWriter m_writer;
    bool m_noted = false;
};

// A request: the six leading bytes closed by their CRC.
QByteArray requestFrame(quint8 address, quint8 function, quint16 reg, quint16 value);

ExitStatus runSensorCommand(Session &session);
ExitStatus runScan(Session &session);
// The field logger has no single port or output: it opens its own.
ExitStatus runLog(const Invocation &run);
// The adapter check opens the port its own way, and reports a missing one as a failed check.
ExitStatus runDoctor(const Invocation &run);
// The listener opens its port for reading only, and its own outputs.
ExitStatus runListen(const Invocation &run);

} // namespace cli
