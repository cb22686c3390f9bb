/*
 * Carries a command's requests to the master and its records to the writer, and turns failures
 * into messages on standard error and exit statuses. A command opens the port, passes frames from
 * requestFrame() to ask(), and writes what it makes of the answers. ask() and write() report their
 * own failures, so callers need only choose the status. That status comes from the master's
 * present state, so failureStatus() belongs right after the ask() that failed.
 */
#include "session.h"

#include "outcometext.h"
#include "requestframe.h"


#include <cstdio>

namespace cli {

Session::Session(const Invocation &run)
    : m_run(run), m_master({run.timeoutMs, run.retries, run.verbose}), m_writer(run.format)
{
}

// A returned value means failure: nothing is returned when the port is open, and the status to
// exit with otherwise.
std::optional<ExitStatus> Session::open()
{
    QString detail;
    const OpenFailure failure = m_master.open(m_run.port, m_run.baud, &detail);
    if (failure == OpenFailure::None)
        return std::nullopt;
    message(openFailureText(m_run.port, failure, detail));
    return ExitStatus::PortUnavailable;
}

// With no output path set there is no file to open, and that counts as success. A path that cannot
// be opened is a usage error, as it came with the invocation.
std::optional<ExitStatus> Session::openOutput()
{
    QString error;
    if (m_run.output.isEmpty() || m_writer.openFile(m_run.output, &error))
        return std::nullopt;
    message(QStringLiteral("--output: cannot open %1: %2").arg(m_run.output, error));
    return ExitStatus::Usage;
}

// The order of the checks decides the message: a stop first, then a lost line, and only then the
// outcome, so an interrupted transaction is not blamed on the sensor. request must not be empty,
// as its first byte is reported as the address.
std::optional<QByteArray> Session::ask(const QString &what, const QByteArray &request)
{
    const modbus::Classification result = m_master.transact(request);
    if (m_master.stopped()) {
        message(QStringLiteral("%1: stopped before the answer came").arg(what));
        return std::nullopt;
    }
    if (m_master.lineLost()) {
        // What came before the connection closed is said too: half an answer, or none.
        if (m_master.overNetwork())
            message(QStringLiteral("%1: %2 from address %3; %4 (%5)")
                        .arg(what, outcomeName(result), QString::number(quint8(request[0])), m_master.lostText(),
                             m_run.port));
        else
            message(QStringLiteral("%1: %2 %3").arg(what, m_run.port, m_master.lostText()));
        return std::nullopt;
    }
    if (!modbus::isSoundAnswer(result.outcome)) {
        reportFailure(what, quint8(request[0]), result);
        return std::nullopt;
    }
    // The answer is usable; what was odd about it is said once, not on every poll.
    if (result.outcome != modbus::Outcome::Normal && !m_noted) {
        m_noted = true;
        message(QStringLiteral("note: %1 (%2)").arg(outcomeName(result), outcomeHint(result)));
    }
    return result.answer;
}

// A stopped transaction also ends up as SensorFault while the line is up, which is why
// readMeasurements() asks about a stop before calling this.
ExitStatus Session::failureStatus() const
{
    return m_master.lineLost() ? ExitStatus::PortUnavailable : ExitStatus::SensorFault;
}

bool Session::write(const Record &record)
{
    if (m_writer.write(record))
        return true;
    message(QStringLiteral("cannot write the results%1").arg(m_run.output.isEmpty() ? QString()
                                                                                     : QStringLiteral(" to ") + m_run.output));
    return false;
}

void Session::message(const QString &text)
{
    // The text goes in as an argument and not as the format, so a percent sign in it is printed as
    // it is.
    std::fprintf(stderr, "kt-sensor: %s\n", qPrintable(text));
    std::fflush(stderr);
}

void Session::reportFailure(const QString &what, quint8 address, const modbus::Classification &result)
{
    const QString hint = outcomeHint(result);
    // Behind the network the line's rate is the device server's or the gateway's, not --baud.
    const QString where = m_master.overNetwork() ? QStringLiteral("through %1").arg(m_run.port)
                                                 : QStringLiteral("at %1 baud").arg(m_master.baud());
    const int late = m_master.lateAnswers();
    // Left empty when nothing was late; otherwise 1 gives "1 answer" and 2 gives "2 answers".
    const QString setAside =
        late == 0 ? QString()
                  : QStringLiteral("; %1 answer%2 with another transaction identifier set aside as late (lengthen "
                                   "--timeout, or another program is talking to the gateway)")
                        .arg(late)
                        .arg(late == 1 ? QString() : QStringLiteral("s"));
    message(QStringLiteral("%1: %2 from address %3 %4 within %5 ms%6%7")
                .arg(what, outcomeName(result))
                .arg(address)
                .arg(where)
                .arg(m_run.timeoutMs)
                .arg(hint.isEmpty() ? QString() : QStringLiteral("; ") + hint, setAside));
}

// Splits both words high byte first, so a value of 300 becomes the bytes 1 and 44. For a read,
// value is the number of registers; for a write, it is the word to store.
QByteArray requestFrame(quint8 address, quint8 function, quint16 reg, quint16 value)
{
    return buildRequestFrame(
        {address, function, quint8(reg >> 8), quint8(reg & 0xFF), quint8(value >> 8), quint8(value & 0xFF)});
}

} // namespace cli
