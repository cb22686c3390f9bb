// kt-sensor listen: the listen-only bus monitor. Opens the port for reading only, so that nothing it
// does can put a byte on a bus that already has a master, and hands every read with its time to the
// listener's core; writes a row per request and its answer, the frames to a capture file, and a
// summary per address on SIGUSR1 and at the end.
#include "session.h"
#include "stopsignal.h"
#include "tallytext.h"

#include "busaddress.h"
#include "buslistener.h"
#include "listenclock.h"
#include "answerlength.h"
#include "hextext.h"
#include "outcometext.h"
#include "pcapfile.h"
#include "serialportlink.h"
#include "sensorline.h"
#include "soilreading.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSerialPort>

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace cli {
namespace {

using listening::AddressTally;
using listening::Heard;
using listening::HeardExchange;
using listening::HeardKind;
using modbus::Outcome;

// How often a quiet line is looked at: a frame that will not complete and a request whose timeout
// passed are closed this soon after.
constexpr int LookEveryMs = 10;

// Reads two bytes, high byte first: 0x01 0x2C gives 1 * 256 + 44 = 300. The casts keep a byte of
// 0x80 or more from turning negative where char is signed. The caller must make sure that at + 1
// lies within the frame.
int wordAt(const QByteArray &frame, int at)
{
    return quint8(frame[at]) << 8 | quint8(frame[at + 1]);
}

// What the request asks, in the words of the program's other commands.
QString requestMeaning(const QByteArray &request)
{
    // A request of this form has eight bytes: address, function, two words and a two-byte
    // checksum. Anything shorter gives an empty text, which also keeps the reads of bytes 1 to 5
    // below within the frame.
    if (request.size() < 8)
        return QString();
    // The first word is a register; the second is a count for a read and the value itself for a
    // write.
    const int first = wordAt(request, 2);
    const int value = wordAt(request, 4);
    switch (quint8(request[1])) {
    case modbus::ReadHoldingRegisters:
        // The address is looked at before the registers, so any holding-register read sent to this
        // address is described as an address query.
        if (quint8(request[0]) == modbus::AnyAddress)
            return QStringLiteral("read of the address through 250");
        // The end of the range is inclusive: first 0 with a count of 2 reads as "0-1".
        return value == 1 ? QStringLiteral("read register %1").arg(first)
                          : QStringLiteral("read registers %1-%2").arg(first).arg(first + value - 1);
    case modbus::WriteSingleRegister:
        if (first == busaddress::ChangeRegister)
            return QStringLiteral("address change to %1").arg(value);
        // The register is padded to four hex digits, so 18 is shown as 0x0012, while the value
        // stays decimal.
        return QStringLiteral("write %1 to register 0x%2").arg(value).arg(first, 4, 16, QLatin1Char('0'));
    default:
        return QStringLiteral("function %1").arg(quint8(request[1]));
    }
}

// The value fields and the meaning both go through here, so one figure is written the same way in
// each.
QString centiText(qint32 centi)
{
    return plainDecimal(SoilReading::text(centi));
}

// Builds on the request's text and adds values only for a sound answer. Unasked bytes return
// before the request is touched, and a late answer is named as late without being decoded.
QString meaning(const HeardExchange &exchange)
{
    if (exchange.kind == HeardKind::Unasked)
        return QStringLiteral("bytes nobody asked for");
    QString text = requestMeaning(exchange.request);
    if (exchange.kind == HeardKind::Late)
        return text + QStringLiteral(", answered late");
    const modbus::Classification &result = exchange.classification;
    if (modbus::isSoundAnswer(result.outcome)) {
        if (const auto values = soilReading(exchange.request, result.answer)) {
            if (values->moistureCenti)
                text += QStringLiteral(": moisture %1 %").arg(centiText(*values->moistureCenti));
            // Either value may be absent, so the separator depends on whether moisture came first:
            // a comma after it, a colon when temperature stands alone.
            if (values->temperatureCenti)
                text += (values->moistureCenti ? QStringLiteral(", ") : QStringLiteral(": ")) +
                        QStringLiteral("temperature %1 °C").arg(centiText(*values->temperatureCenti));
        } else if (quint8(exchange.request[0]) == modbus::AnyAddress) {
            // The request carried only the any-address, so the sensor's real address is taken from
            // the first byte of its answer.
            text += QStringLiteral(": address %1").arg(quint8(result.answer[0]));
        }
    }
    return text;
}

// The time is held in nanoseconds: 12500000 becomes 12.5 ms. Without a measured time there is no
// value, which is kept apart from a time of zero.
std::optional<double> responseMs(const modbus::Classification &result)
{
    if (!result.responseTime)
        return std::nullopt;
    return double(*result.responseTime) / 1e6;
}

// Gives the key for the row's outcome field; the readable line uses outcomeName instead. Unasked
// bytes have their own word, as there is no request whose outcome could be named.
QString outcomeWord(const HeardExchange &exchange)
{
    return exchange.kind == HeardKind::Unasked ? QStringLiteral("unasked")
                                               : fieldlog::outcomeKey(exchange.classification.outcome);
}

// Makes both forms of one row, the named fields and the readable line, from the same time, figures
// and meaning, so that they cannot disagree.
Record rowOf(const HeardExchange &exchange)
{
    const modbus::Classification &result = exchange.classification;
    const QString time = fieldlog::rowTimeAt(exchange.timeNs());
    const int address = exchange.address();
    const auto ms = responseMs(result);
    const QString msText = ms ? QString::number(*ms, 'f', 1) : QString();
    std::optional<SoilReading> values;
    // Stricter than the outcome alone: a late or unasked answer leaves both value fields blank, so
    // it cannot pass for a regular reading.
    if (exchange.kind == HeardKind::Exchange && modbus::isSoundAnswer(result.outcome))
        values = soilReading(exchange.request, result.answer);
    // A missing value becomes an empty field, never 0, which would look like a measurement.
    const auto valueText = [](const std::optional<qint32> &centi) {
        return centi ? centiText(*centi) : QString();
    };
    const QString what = meaning(exchange);

    Record record;
    // A negative address stands for none and is left empty. An absent response time is left empty
    // in the same way.
    record.fields = {
        {QStringLiteral("time"), time},
        {QStringLiteral("address"), address < 0 ? QString() : QString::number(address), Field::Kind::Number},
        {QStringLiteral("request"), hexText(exchange.request)},
        {QStringLiteral("answer"), hexText(exchange.received())},
        {QStringLiteral("outcome"), outcomeWord(exchange)},
        {QStringLiteral("response_ms"), msText, Field::Kind::Number},
        {QStringLiteral("moisture_percent"), valueText(values ? values->moistureCenti : std::nullopt), Field::Kind::Number},
        {QStringLiteral("temperature_c"), valueText(values ? values->temperatureCenti : std::nullopt), Field::Kind::Number},
        {QStringLiteral("meaning"), what},
    };
    // The line takes the form "time  request -> answer  [outcome, 12.5 ms]  meaning". Without a
    // request the arrow is left out, a missing answer is shown as "-", and the time in brackets
    // appears only if one was measured.
    QString text = time + QStringLiteral("  ");
    if (!exchange.request.isEmpty())
        text += hexText(exchange.request) + QStringLiteral(" -> ");
    const QByteArray received = exchange.received();
    text += received.isEmpty() ? QStringLiteral("-") : hexText(received);
    text += QStringLiteral("  [") +
            (exchange.kind == HeardKind::Unasked ? QStringLiteral("unasked") : outcomeName(result));
    if (ms)
        text += QStringLiteral(", ") + msText + QStringLiteral(" ms");
    text += QStringLiteral("]  ") + what;
    record.text = text;
    return record;
}

// An address with 10 requests and 9 answers starts "summary: address 3: 10 requests, 9 answers";
// the outcome counts follow in brackets unless they are empty, then the tally's further figures.
QString summaryLine(int address, const AddressTally &tally)
{
    const QString counts = outcomeCounts(tally.counts);
    QString line = QStringLiteral("summary: address ") + QString::number(address) + QStringLiteral(": ") +
                   QString::number(tally.counts.requests) + QStringLiteral(" requests, ") +
                   QString::number(tally.answers) + QStringLiteral(" answers");
    if (!counts.isEmpty())
        line += QStringLiteral(" (") + counts + u')';
    return line + tallyFigures(tally.counts);
}

// Read-only: what the listener may not do to the port is exactly what it is not opened for.
std::optional<ExitStatus> openForReading(QSerialPort &port, const Invocation &run)
{
    // The line settings are made before the port is opened. No value returned means the port is
    // open; otherwise the problem has been reported and the status is the one to exit with.
    setUpSensorLine(port, run.port, run.baud);
    if (QFileInfo::exists(run.port) && port.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The path is tested again because a missing one was never passed to open(), so the port's
    // error would say nothing about it.
    const OpenFailure failure = QFileInfo::exists(run.port)
                                    ? serialOpenFailure(port.error(), run.port, QIODevice::ReadOnly)
                                    : OpenFailure::NotFound;
    Session::message(QStringLiteral("cannot open %1: %2")
                         .arg(run.port, openFailureWords(failure, port.errorString())));
    return ExitStatus::PortUnavailable;
}

// Holds one listening run on a single thread. openOutputs() comes first, then exec(), which feeds
// bytes and times to the listener and passes what it returns to handle().
class Listening
{
public:
    explicit Listening(const Invocation &run) : m_run(run), m_writer(run.format), m_listener(run.baud, run.timeoutMs) {}

    // No value means go on. An output that was not asked for is not opened; for the capture,
    // handle() tests this before it writes.
    std::optional<ExitStatus> openOutputs()
    {
        QString error;
        if (!m_run.output.isEmpty() && !m_writer.openFile(m_run.output, &error)) {
            Session::message(QStringLiteral("--output: cannot open %1: %2").arg(m_run.output, error));
            return ExitStatus::Usage;
        }
        if (!m_run.pcap.isEmpty() && !m_capture.open(m_run.pcap, &error)) {
            Session::message(QStringLiteral("--pcap: cannot open %1: %2").arg(m_run.pcap, error));
            return ExitStatus::Usage;
        }
        return std::nullopt;
    }

    // Reads the descriptor directly, without an event loop. The caller keeps ownership and must
    // hold the port open until this returns.
    ExitStatus exec(int descriptor)
    {
        Session::message(QStringLiteral("listening on %1 at %2 baud; nothing is sent").arg(m_run.port).arg(m_run.baud));
        ExitStatus status = ExitStatus::Ok;
        char buffer[4096];
        while (!stopsignal::requested()) {
            pollfd port = {descriptor, POLLIN, 0};
            const int ready = ::poll(&port, 1, LookEveryMs);
            // A poll interrupted by a signal is no error: it falls through to the tick below, and
            // the summary request is then looked at in the same pass.
            if (ready < 0 && errno != EINTR)
                break;
            // Data is tested before a hang-up, so bytes still waiting on a lost line are read
            // first.
            if (ready > 0 && (port.revents & POLLIN)) {
                const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
                if (got > 0) {
                    // The time is taken right after the read, so all bytes of one read share it.
                    handle(m_listener.feed(QByteArray(buffer, got), m_clock.nowNs()));
                } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    // A readable descriptor that gives zero bytes has reached its end, which means
                    // the device is gone. EAGAIN and EINTR only mean that there is nothing to take
                    // this time.
                    status = lineLost();
                    break;
                }
            } else if (ready > 0) {
                // Poll reports errors and hang-ups even though only POLLIN was asked for. Without
                // this branch a lost adapter would make the loop spin, as poll would return at
                // once each time.
                status = lineLost();
                break;
            } else {
                // Silence matters too: with no new bytes, only the passing time can close a frame
                // or a request that is still waiting.
                handle(m_listener.tick(m_clock.nowNs()));
            }
            if (stopsignal::takeSummary())
                writeSummary();
        }
        // What is still open is closed and written before the summary, so the last exchange is in
        // its figures, and before the capture file is closed.
        handle(m_listener.finish());
        writeSummary();
        m_capture.close();
        // A lost line has already been reported, so "stopped" is said only after a run that ended
        // with Ok.
        if (status == ExitStatus::Ok)
            Session::message(QStringLiteral("stopped"));
        return status;
    }

private:
    ExitStatus lineLost()
    {
        Session::message(QStringLiteral("%1 went away (an adapter unplugged?)").arg(m_run.port));
        return ExitStatus::PortUnavailable;
    }

    void handle(const Heard &heard)
    {
        for (const listening::HeardFrame &frame : heard.frames) {
            if (m_run.verbose)
                traceFrame(frame);
            // The write is tried before the flag is looked at, so later frames are still attempted
            // after a failure, but the message appears once.
            if (m_capture.isOpen() && !m_capture.write(frame.bytes, frame.endNs) && !m_captureFailed) {
                m_captureFailed = true;
                Session::message(QStringLiteral("cannot write the capture to %1").arg(m_run.pcap));
            }
        }
        // Rows follow the same rule as the capture: each one is tried and only the first failure
        // is reported. Neither failure ends the listening.
        for (const HeardExchange &exchange : heard.exchanges)
            if (!m_writer.write(rowOf(exchange)) && !m_rowsFailed) {
                m_rowsFailed = true;
                Session::message(QStringLiteral("cannot write the rows%1")
                                     .arg(m_run.output.isEmpty() ? QString() : QStringLiteral(" to ") + m_run.output));
            }
    }

    // -v: each frame as it was cut, with the time of its last byte and what it was taken for.
    static void traceFrame(const listening::HeardFrame &frame)
    {
        // A frame can be both: the answer to a single-register write repeats the request byte for
        // byte, so its form alone does not tell them apart.
        const QString kind = frame.request && frame.answer ? QStringLiteral("request or answer")
                             : frame.request              ? QStringLiteral("request")
                             : frame.answer               ? QStringLiteral("answer")
                                                          : QStringLiteral("broken");
        const QString time =
            QDateTime::fromMSecsSinceEpoch(frame.endNs / 1000000).toString(QStringLiteral("HH:mm:ss.zzz"));
        // The trace goes to standard error, which keeps it out of anything written to standard
        // output.
        std::fprintf(stderr, "%s frame %s [%s]\n", qPrintable(time), qPrintable(hexText(frame.bytes)), qPrintable(kind));
        std::fflush(stderr);
    }

    // Used on a signal and at the end. It clears nothing, so asking for a summary midway does not
    // take counts away from the last one.
    void writeSummary()
    {
        if (m_listener.tallies().empty())
            Session::message(QStringLiteral("summary: nothing heard"));
        for (const auto &[address, tally] : m_listener.tallies())
            Session::message(summaryLine(address, tally));
    }

    Invocation m_run;
    ResultWriter m_writer;
    listening::PcapWriter m_capture;
    listening::BusListener m_listener;
    listening::ListenClock m_clock;
    // This flag and the next are set at the first failure and not cleared again during the run.
    bool m_captureFailed = false;
    bool m_rowsFailed = false;
};

} // namespace

ExitStatus runListen(const Invocation &run)
{
    // Comes first because SIGUSR1 would by default end the program if it arrived before its
    // handler was in place.
    stopsignal::installReloadAndSummary();
    Listening listening(run);
    // The outputs are opened before the port, so a bad path ends the command without the bus being
    // touched.
    if (const auto problem = listening.openOutputs())
        return *problem;
    QSerialPort port;
    if (const auto problem = openForReading(port, run))
        return *problem;
    // Bytes already waiting came at an unknown time and would be stamped with the time of the
    // first read, so they are dropped.
    port.clear(QSerialPort::Input);
    return listening.exec(int(port.handle()));
}

} // namespace cli
