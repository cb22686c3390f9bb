// The time kt-sensor's classifier gives each answer runs from the request's last byte written to
// the answer's last byte read; -v prints it for every poll. Run over the pty and over a socat
// device server in front of the same pty, in turns, the difference is what the network path adds
// on loopback. The trace's own cost does not matter here: the processor time is the pair's figure.
#include "netlatency.h"

#include "benchcommon.h"
#include "networkbench.h"
#include "simbench.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <vector>

namespace netlatency {
namespace {

// One path to the sensor with its figures, which pile up over all rounds: the percentiles are
// taken over the answers of every run together, not run by run.
struct Transport
{
    QString name;
    QString port;
    std::vector<double> answerMs;  // response time of every normal answer
    std::vector<double> connectMs; // the TCP handshake, once per run
    // Counts the answer lines in the trace. Each of them goes either into answerMs or into
    // otherOutcomes, so the two always add up to this.
    qint64 polls = 0;
    // Also takes in a normal answer whose line carries no time.
    qint64 otherOutcomes = 0;
};

// One kt-sensor run of `polls` polls; false with why when it did not run through.
bool measure(Transport &transport, const QString &ktSensor, int polls, int intervalMs, QString *problem)
{
    QProcess process;
    // The readings themselves are not needed; the times are taken from the trace on standard
    // error.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(ktSensor, {QStringLiteral("read"), QStringLiteral("--port"), transport.port,
                             QStringLiteral("--count"), QString::number(polls), QStringLiteral("--interval"),
                             QString::number(intervalMs), QStringLiteral("--format"), QStringLiteral("csv"),
                             QStringLiteral("-v")});
    // Allows each poll its interval and one second more, then 30 s on top: 300 polls at 20 ms get
    // 336 s. A program that could not be started makes this return false as well.
    if (!process.waitForFinished(polls * (intervalMs + 1000) + 30000)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed and the caller
        // goes on.
        process.waitForFinished();
        *problem = QStringLiteral("kt-sensor over %1 did not finish").arg(transport.name);
        return false;
    }
    // A line ending in "[normal, 12.3 ms]" gives "normal" and "12.3"; one ending in a bracketed
    // word alone leaves the second capture empty.
    static const QRegularExpression answer(QStringLiteral(" rx .*\\[([^,\\]]+)(?:, ([0-9.]+) ms)?\\]$"));
    static const QRegularExpression connected(QStringLiteral(" connected to .* in ([0-9.]+) ms"));
    // The trace is read only after the process has ended. Until then waitForFinished keeps
    // collecting it in memory, so a long trace does not block kt-sensor on a full pipe.
    const QStringList lines = QString::fromLocal8Bit(process.readAllStandardError()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (const auto match = connected.match(line); match.hasMatch()) {
            transport.connectMs.push_back(match.captured(1).toDouble());
        } else if (const auto match = answer.match(line); match.hasMatch()) {
            ++transport.polls;
            if (match.captured(1) == QLatin1String("normal") && !match.captured(2).isEmpty())
                transport.answerMs.push_back(match.captured(2).toDouble());
            else
                ++transport.otherOutcomes;
        }
    }
    return true;
}

// A transport without values shows a dash, and percentile is never asked about an empty list.
QString cell(const std::vector<double> &values, double p)
{
    return values.empty() ? QStringLiteral("–") : benchrun::ms(benchrun::percentile(values, p));
}

} // namespace

// The report is printed only once every run is through: a failure in the set-up or in any run ends
// with 1 and no partial table.
int run(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "kt-sensor's answer latency over RTU over TCP on loopback beside the same over the pty."));
    parser.addHelpOption();
    using benchrun::valueOption;
    const QCommandLineOption simOption = valueOption("sim", "kt-sensor-sim program", "PATH");
    const QCommandLineOption ktSensorOption = valueOption("kt-sensor", "kt-sensor program", "PATH");
    const QCommandLineOption pollsOption = valueOption("polls", "Polls per run (default 300)", "N", "300");
    const QCommandLineOption roundsOption =
        valueOption("rounds", "Runs over each transport, in turns (default 2)", "N", "2");
    const QCommandLineOption intervalOption =
        valueOption("interval-ms", "kt-sensor's --interval (default 20)", "MS", "20");
    parser.addOptions({simOption, ktSensorOption, pollsOption, roundsOption, intervalOption});
    parser.process(app);
    if (!parser.isSet(simOption) || !parser.isSet(ktSensorOption)) {
        std::fprintf(stderr, "usage: kt-bench net-latency --sim PATH --kt-sensor PATH [options]\n");
        return 1;
    }
    // Text that is not a number reads as 0 and is raised to 1 here, as are negative values. The
    // interval may stay 0.
    const int polls = qMax(1, parser.value(pollsOption).toInt());
    const int rounds = qMax(1, parser.value(roundsOption).toInt());
    const int intervalMs = qMax(0, parser.value(intervalOption).toInt());

    // Declared before network, so destroyed after it: the device server relays to this line's
    // client end.
    SimBench line;
    NetworkBench network;
    QString problem;
    const quint16 port = NetworkBench::freePort();
    // The order matters: the pty pair has to exist before the simulator can answer on it and
    // before the device server is given its client end. The first step that fails skips the rest.
    if (!line.startLine(&problem) ||
        !line.startSimulator(parser.value(simOption),
                             {QStringLiteral("--reg"), benchrun::MoistureRegister, QStringLiteral("--reg"),
                              benchrun::TemperatureRegister},
                             &problem) ||
        port == 0 || !network.startDeviceServer(line.clientDevice(), port, &problem)) {
        std::fprintf(stderr, "kt-bench net-latency: %s\n", qPrintable(problem));
        return 1;
    }

    // Both lead to the same client device, so two runs must not overlap; measure returns only
    // after its kt-sensor has ended. The pty has to stay first, as the summary below picks the two
    // by index.
    Transport transports[2] = {
        {QStringLiteral("pty"), line.clientDevice(), {}, {}, 0, 0},
        {QStringLiteral("RTU over TCP"), NetworkBench::address(NetworkBench::Peer::DeviceServer, port), {}, {}, 0, 0}};
    for (int round = 0; round < rounds; ++round) {
        // Each goes first every other round, so that neither always meets the machine as the other
        // left it.
        for (int i = 0; i < 2; ++i) {
            // Round 0 runs the pty and then TCP, round 1 TCP and then the pty. With an odd number
            // of rounds the pty goes first once more often.
            Transport &transport = transports[(i + round) % 2];
            benchrun::progress(QStringLiteral("net-latency round %1 of %2: %3")
                                   .arg(round + 1)
                                   .arg(rounds)
                                   .arg(transport.name));
            if (!measure(transport, parser.value(ktSensorOption), polls, intervalMs, &problem)) {
                std::fprintf(stderr, "kt-bench net-latency: %s\n", qPrintable(problem));
                return 1;
            }
            // The simulator logs every frame to a pipe this process reads: keep it from filling.
            line.simulatorLog();
        }
    }

    benchrun::out(QStringLiteral("### kt-sensor's answer latency, RTU over TCP on loopback beside the pty"));
    benchrun::out();
    // The polls column counts the answer lines found over all rounds, to be read against polls ×
    // runs: 300 × 2 should come to 600.
    benchrun::out(
        QStringLiteral("| %1 polls × %2 runs each, --interval %3 | polls | other outcomes | median | p90 | "
                       "p99 | max |")
            .arg(polls)
            .arg(rounds)
            .arg(intervalMs));
    benchrun::out(QStringLiteral("|---|---:|---:|---:|---:|---:|---:|"));
    // The numbers are filled in one by one, the four cells in a single call. The 100th percentile
    // serves as the maximum.
    for (const Transport &transport : transports)
        benchrun::out(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 |")
                          .arg(transport.name)
                          .arg(transport.polls)
                          .arg(transport.otherOutcomes)
                          .arg(cell(transport.answerMs, 50), cell(transport.answerMs, 90),
                               cell(transport.answerMs, 99), cell(transport.answerMs, 100)));
    benchrun::out();
    const Transport &pty = transports[0];
    const Transport &tcp = transports[1];
    // Needs a median on both sides. The share is the difference of two medians, such as 12.4 ms
    // less 12.1 ms giving 0.3 ms, because the polls of separate runs have no counterparts to
    // subtract one by one.
    if (!pty.answerMs.empty() && !tcp.answerMs.empty())
        benchrun::out(
            QStringLiteral(
                "- The network path's share of the median answer: %1 (RTU over TCP's median less the pty's); "
                "the TCP handshake at each start took %2 (median of %3), one round trip on loopback.")
                .arg(benchrun::ms(benchrun::median(tcp.answerMs) - benchrun::median(pty.answerMs)),
                     cell(tcp.connectMs, 50))
                .arg(tcp.connectMs.size()));
    benchrun::out(
        QStringLiteral("- Time from kt-sensor's -v trace: from the request's last byte written to the "
                       "answer's last byte read, as its classifier counts it. One simulated sensor on a "
                       "socat pty pair; the device server is `socat TCP-LISTEN` on 127.0.0.1 relaying to "
                       "the pair's client end."));
    benchrun::out();
    return 0;
}

} // namespace netlatency
