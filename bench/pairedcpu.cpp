// Run one after the other, two pollers meet different load from the rest of a shared machine, and
// the difference between them drowns in it. Run side by side they meet the same load, so each
// round's ratio shows what the second costs beyond the first. The two lines change places every
// round, so neither side keeps the quicker one. After each measured round comes a round of the base
// beside itself: how far two like pollers differ under the same load, the noise the figure is read
// against.
#include "pairedcpu.h"

#include "benchcommon.h"
#include "clipoller.h"
#include "networkbench.h"
#include "simbench.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <vector>

namespace pairedcpu {
namespace {

struct Line
{
    SimBench sim;
    QTemporaryDir home;
    QTemporaryDir runtime;
    // What the network pollers reach the line through: socat as a serial device server or the
    // pymodbus gateway.
    NetworkBench network;
    quint16 port = 0;
};

// The pollers that reach the line over loopback: kt-sensor over RTU over TCP through a socat device
// server, and kt-sensor and mbpoll over Modbus TCP through the pymodbus gateway. mbpoll over the pty
// beside mbpoll over Modbus TCP is what the same change of transport costs a master that is not ours.
const QString KtSensorTcp = QStringLiteral("kt-sensor-tcp");
const QString KtSensorModbusTcp = QStringLiteral("kt-sensor-modbus-tcp");
const QString MbpollModbusTcp = QStringLiteral("mbpoll-modbus-tcp");

using Peer = NetworkBench::Peer;

// What the pair's network poller reaches its line through; none when both poll a pty.
std::optional<Peer> peerOf(const QStringList &roles)
{
    if (roles.contains(KtSensorTcp))
        return Peer::DeviceServer;
    if (roles.contains(KtSensorModbusTcp) || roles.contains(MbpollModbusTcp))
        return Peer::Gateway;
    return std::nullopt;
}

bool isMbpoll(const QString &role)
{
    return role.startsWith(QLatin1String("mbpoll"));
}

bool prepare(Line &line, const QString &simulator, std::optional<Peer> peer, QString *error)
{
    if (!line.sim.startLine(error) ||
        !line.sim.startSimulator(simulator,
                                 {QStringLiteral("--reg"), benchrun::MoistureRegister,
                                  QStringLiteral("--reg"), benchrun::TemperatureRegister},
                                 error))
        return false;
    const QDir home(line.home.path());
    home.mkpath(QStringLiteral("ports"));
    QFile comm(home.filePath(QStringLiteral("comm.set")));
    if (!QFile::link(line.sim.clientDevice(), home.filePath(QStringLiteral("ports/com1"))) ||
        !comm.open(QIODevice::WriteOnly) || comm.write("1,9600\r\n") != 8) {
        *error = QStringLiteral("cannot set up the tool's home in %1").arg(home.path());
        return false;
    }
    // The lines change sides every round, so each gets its device server or gateway. socat opens the
    // line only while a connection is made; the gateway keeps it open but reads it only while it
    // forwards a request, so a poller on the pty has the line to itself in the other rounds.
    if (peer) {
        line.port = NetworkBench::freePort();
        if (line.port == 0) {
            *error = QStringLiteral("no free port on 127.0.0.1");
            return false;
        }
        return line.network.start(*peer, line.sim.clientDevice(), line.port, error);
    }
    return true;
}

// The pollers in the report's words.
QString described(const QString &role)
{
    if (role == QLatin1String("loop"))
        return QStringLiteral("bare window");
    if (role == QLatin1String("loop-monitor"))
        return QStringLiteral("tool window, line monitor listening");
    if (role == QLatin1String("loop-full"))
        return QStringLiteral(
            "tool window, line monitor listening, 通讯记录 open and following, 趋势图 shown");
    if (role == QLatin1String("kt-sensor"))
        return QStringLiteral("kt-sensor");
    if (role == KtSensorTcp)
        return QStringLiteral("kt-sensor over RTU over TCP");
    if (role == KtSensorModbusTcp)
        return QStringLiteral("kt-sensor over Modbus TCP");
    if (role == MbpollModbusTcp)
        return QStringLiteral("mbpoll over Modbus TCP");
    return role;
}

bool isWindow(const QString &role)
{
    return role.startsWith(QLatin1String("loop"));
}

struct Programs
{
    QString mbpoll;
    QString ktSensor;
};

// Starts one poller on a line at the period. A window comes from this program's driver; it says
// "running" on its standard output once it polls as asked.
bool start(QProcess &process, const QString &role, Line &line, const Programs &programs, int periodMs)
{
    if (isWindow(role)) {
        benchrun::Settings settings;
        settings.self = QCoreApplication::applicationFilePath();
        settings.home = line.home.path();
        settings.runtimeDir = line.runtime.path();
        benchrun::startDriver(process, settings,
                              {role, QStringLiteral("--period-ms"), QString::number(periodMs)});
    } else {
        const QString pty = QFileInfo(line.sim.clientDevice()).canonicalFilePath();
        QStringList arguments;
        if (role == KtSensorTcp)
            arguments = clipoller::ktSensorArguments(NetworkBench::address(Peer::DeviceServer, line.port), periodMs);
        else if (role == KtSensorModbusTcp)
            arguments = clipoller::ktSensorArguments(NetworkBench::address(Peer::Gateway, line.port), periodMs);
        else if (role == MbpollModbusTcp)
            arguments = clipoller::mbpollModbusTcpArguments(line.port, periodMs);
        else if (isMbpoll(role))
            arguments = clipoller::mbpollArguments(pty, periodMs);
        else
            arguments = clipoller::ktSensorArguments(pty, periodMs);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(isMbpoll(role) ? programs.mbpoll : programs.ktSensor, arguments);
    }
    return process.waitForStarted(10000);
}

void stop(QProcess &process, const QString &role)
{
    // SIGINT is mbpoll's way to end; the window and kt-sensor end on SIGTERM as from a service manager.
    benchrun::stop(process, isMbpoll(role) ? SIGINT : SIGTERM);
}

// Processor time per answered poll of the two sides of each round of one kind.
struct Figures
{
    std::vector<double> ratios;
    qint64 baseNs = 0, otherNs = 0;
    qint64 baseAnswers = 0, otherAnswers = 0;

    void add(qint64 base, int baseCount, qint64 other, int otherCount)
    {
        baseNs += base;
        otherNs += other;
        baseAnswers += baseCount;
        otherAnswers += otherCount;
        ratios.push_back((other / double(otherCount)) / (base / double(baseCount)));
    }
    double baseMsPerAnswer() const { return baseNs / 1e6 / double(baseAnswers); }
    double otherMsPerAnswer() const { return otherNs / 1e6 / double(otherAnswers); }
    double ratio() const { return otherMsPerAnswer() / baseMsPerAnswer(); }
};

// The simulators log every frame to a pipe that this process reads, and so does the gateway. Read
// while a round runs: a simulator or gateway whose pipe has filled blocks on its log and stops
// answering.
void waitReading(Line (&lines)[2], int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        QThread::msleep(100);
        for (Line &line : lines) {
            line.sim.simulatorLog();
            line.network.gatewayLog();
        }
    }
}

int answers(Line &line)
{
    return int(line.sim.simulatorLog(QStringLiteral("tx")).size());
}

// Waits for a window's "running", reading the lines meanwhile; a poller that says nothing is ready
// once started. Empty when ready, else what went wrong.
QString waitUntilRunning(QProcess &process, const QString &role, Line (&lines)[2])
{
    if (!isWindow(role))
        return QString();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        while (process.canReadLine()) {
            const QString said = QString::fromLocal8Bit(process.readLine()).trimmed();
            if (said.startsWith(QLatin1String("running")))
                return QString();
            if (said.startsWith(QLatin1String("error=")))
                return QStringLiteral("%1: %2").arg(role, said);
        }
        if (process.state() == QProcess::NotRunning)
            return QStringLiteral("%1 ended before it polled").arg(role);
        process.waitForReadyRead(100);
        for (Line &line : lines)
            line.sim.simulatorLog();
    }
    return QStringLiteral("%1 did not say it was running within 20 s").arg(role);
}

QString times(double value)
{
    return QStringLiteral("%1×").arg(value, 0, 'f', 3);
}

QString row(const QString &name, const Figures &f, const QString &bound, const QString &verdict)
{
    QStringList perRound;
    for (const double r : f.ratios)
        perRound << QString::number(r, 'f', 3);
    return QStringLiteral("| %1 | %2 ms | %3 ms | %4 | %5 | %6 | %7 |")
        .arg(name)
        .arg(f.baseMsPerAnswer(), 0, 'f', 3)
        .arg(f.otherMsPerAnswer(), 0, 'f', 3)
        .arg(times(f.ratio()), perRound.join(QStringLiteral(", ")), bound, verdict);
}

} // namespace

int run(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Processor time per answered poll of two pollers side by side on two lines, against a bound."));
    parser.addHelpOption();
    using benchrun::valueOption;
    const QCommandLineOption simOption = valueOption("sim", "kt-sensor-sim program", "PATH");
    const QCommandLineOption mbpollOption =
        valueOption("mbpoll", "mbpoll program, for the mbpoll role", "PATH");
    const QCommandLineOption ktSensorOption =
        valueOption("kt-sensor", "kt-sensor program, for its role", "PATH");
    const QCommandLineOption periodOption =
        valueOption("period-ms", "Poll period (default 100)", "MS", "100");
    const QCommandLineOption secondsOption =
        valueOption("round-seconds", "Length of each round (default 25)", "S", "25");
    const QCommandLineOption roundsOption =
        valueOption("rounds", "Measured rounds, each followed by a noise round (default 4)", "N", "4");
    const QCommandLineOption boundOption = valueOption("bound", "Largest ratio allowed, e.g. 1.10", "RATIO");
    parser.addOptions(
        {simOption, mbpollOption, ktSensorOption, periodOption, secondsOption, roundsOption, boundOption});
    parser.addPositionalArgument(QStringLiteral("base"),
                                 QStringLiteral("The poller measured against: loop, loop-monitor, loop-full, "
                                                "mbpoll, mbpoll-modbus-tcp, kt-sensor, kt-sensor-tcp or "
                                                "kt-sensor-modbus-tcp"));
    parser.addPositionalArgument(QStringLiteral("other"), QStringLiteral("The poller measured"));
    parser.process(app);
    const QStringList roles = parser.positionalArguments();
    if (roles.size() != 2 || !parser.isSet(simOption)) {
        std::fprintf(stderr, "usage: kt-bench pair --sim PATH [options] BASE OTHER\n");
        return 1;
    }
    const Programs programs{parser.value(mbpollOption), parser.value(ktSensorOption)};
    for (const QString &role : roles) {
        if ((isMbpoll(role) && programs.mbpoll.isEmpty()) ||
            (role.startsWith(QLatin1String("kt-sensor")) && programs.ktSensor.isEmpty())) {
            std::fprintf(stderr, "kt-bench pair: %s needs --%s PATH\n", qPrintable(role),
                         isMbpoll(role) ? "mbpoll" : "kt-sensor");
            return 1;
        }
    }
    const int periodMs = qMax(1, parser.value(periodOption).toInt());
    const int seconds = qMax(1, parser.value(secondsOption).toInt());
    const int rounds = qMax(1, parser.value(roundsOption).toInt());
    const double bound = parser.value(boundOption).toDouble();

    Line lines[2];
    QString error;
    for (Line &line : lines) {
        if (!prepare(line, parser.value(simOption), peerOf(roles), &error)) {
            std::fprintf(stderr, "kt-bench pair: %s\n", qPrintable(error));
            return 1;
        }
    }

    const double expectedPolls = seconds * 1000.0 / periodMs;
    Figures measured, noise;
    for (int round = 0; round < rounds * 2; ++round) {
        const bool noiseRound = round % 2 == 1;
        const QString &otherRole = noiseRound ? roles[0] : roles[1];
        // Each kind of round changes lines every time it comes round.
        const int kindRound = round / 2;
        Line &baseLine = lines[kindRound % 2];
        Line &otherLine = lines[1 - kindRound % 2];
        QProcess base, other;
        if (!start(base, roles[0], baseLine, programs, periodMs) ||
            !start(other, otherRole, otherLine, programs, periodMs)) {
            std::fprintf(stderr, "kt-bench pair: a poller did not start\n");
            return 1;
        }
        for (const QString &problem :
             {waitUntilRunning(base, roles[0], lines), waitUntilRunning(other, otherRole, lines)}) {
            if (!problem.isEmpty()) {
                std::fprintf(stderr, "kt-bench pair: %s\n", qPrintable(problem));
                return 1;
            }
        }
        // Start-up left out: both poll at their pace by then, a window's first polls (the first
        // paint of each changed control) done as well.
        waitReading(lines, isWindow(roles[0]) || isWindow(otherRole) ? 2000 : 1000);
        const auto base0 = procstats::processCpuNs(base.processId());
        const auto other0 = procstats::processCpuNs(other.processId());
        const int baseAnswers0 = answers(baseLine);
        const int otherAnswers0 = answers(otherLine);
        waitReading(lines, seconds * 1000);
        const auto base1 = procstats::processCpuNs(base.processId());
        const auto other1 = procstats::processCpuNs(other.processId());
        const int baseAnswers = answers(baseLine) - baseAnswers0;
        const int otherAnswers = answers(otherLine) - otherAnswers0;
        stop(base, roles[0]);
        stop(other, otherRole);
        if (!base0 || !base1 || !other0 || !other1 || *base1 == *base0 || *other1 == *other0) {
            std::fprintf(stderr, "kt-bench pair: a poller's processor clock could not be read\n");
            return 1;
        }
        // A poller whose sensor fell silent does less per poll than one that is answered: such a
        // round measures nothing. mbpoll waits its period after each answer rather than polling on
        // it, and through the gateway an answer takes a few milliseconds more: at 10 ms that is
        // about 85 % of the period's rate.
        if (qMin(baseAnswers, otherAnswers) < 0.8 * expectedPolls) {
            std::fprintf(stderr, "kt-bench pair: %d and %d answers in a round that should hold %.0f\n",
                         baseAnswers, otherAnswers, expectedPolls);
            return 1;
        }
        Figures &figures = noiseRound ? noise : measured;
        figures.add(*base1 - *base0, baseAnswers, *other1 - *other0, otherAnswers);
        std::fprintf(stderr, "pair round %d of %d: %s beside %s, %d and %d answers, ratio %.3f\n", round + 1,
                     rounds * 2, qPrintable(otherRole), qPrintable(roles[0]), otherAnswers, baseAnswers,
                     figures.ratios.back());
    }

    const double ratio = measured.ratio();
    const bool within = bound <= 0 || ratio <= bound;
    const QString boundText =
        bound > 0 ? QStringLiteral("%1×").arg(bound, 0, 'f', 2) : QStringLiteral("none");
    const QString verdict =
        bound > 0 ? (within ? QStringLiteral("within") : QStringLiteral("over")) : QString();
    benchrun::out(QStringLiteral("### %1, per answered poll against %2: %3 (bound %4%5)")
                      .arg(described(roles[1]), described(roles[0]), times(ratio), boundText,
                           verdict.isEmpty() ? QString() : QStringLiteral(": ") + verdict));
    benchrun::out();
    benchrun::out(QStringLiteral("| %1 ms period, side by side, %2 × %3 s, per answered poll | %4 | other | "
                                 "ratio | per round | bound | verdict |")
                      .arg(periodMs)
                      .arg(rounds)
                      .arg(seconds)
                      .arg(described(roles[0])));
    benchrun::out(QStringLiteral("|---|---:|---:|---:|---|---:|---|"));
    benchrun::out(
        row(QStringLiteral("noise: %1 beside itself").arg(described(roles[0])), noise, QString(), QString()));
    benchrun::out(row(described(roles[1]), measured, boundText, verdict));
    benchrun::out();
    QStringList notes;
    if (bound > 0) {
        // The noise round tells how far a ratio of like pollers strays under the same load: a margin
        // to the bound no larger than that does not decide the verdict.
        const double margin = std::abs(bound - ratio);
        const double stray = std::abs(noise.ratio() - 1);
        notes
            << QStringLiteral("%1: %2 %3 %4; the noise round strayed %5 from 1, %6.")
                   .arg(within ? QStringLiteral("**Within**") : QStringLiteral("**Over**"), times(ratio),
                        within ? QStringLiteral("≤") : QStringLiteral(">"), boundText)
                   .arg(stray, 0, 'f', 3)
                   .arg(margin > stray
                            ? QStringLiteral("less than the margin of %1 to the bound").arg(margin, 0, 'f', 3)
                            : QStringLiteral("as much as the margin of %1 to the bound or more: "
                                             "too close to call on this run")
                                  .arg(margin, 0, 'f', 3));
    }
    QStringList requests;
    for (Line &line : lines)
        requests << line.sim.simulatorLog(QStringLiteral("rx"));
    requests.removeDuplicates();
    if (requests == QStringList{benchrun::PollRequest})
        notes << QStringLiteral("Every request on both lines was `%1` (registers 0 and 1 of address 1).")
                     .arg(benchrun::PollRequest);
    else
        notes << QStringLiteral("Requests on the lines: `%1`.").arg(requests.join(QStringLiteral("`, `")));
    const QString gateway = QStringLiteral("against the pymodbus gateway (tests/support/modbus-gateway.py, "
                                           "python3-pymodbus %1) on 127.0.0.1, the gateway's own processor time "
                                           "not counted")
                                .arg(benchrun::packageVersion(QStringLiteral("python3-pymodbus")));
    for (const QString &role : roles) {
        const QString port = QStringLiteral("<client pty>");
        if (role == QLatin1String("mbpoll"))
            notes << QStringLiteral(
                         "mbpoll (%1) ran as `mbpoll %2`, standard output to /dev/null, stopped with SIGINT.")
                         .arg(benchrun::packageVersion(role),
                              clipoller::mbpollArguments(port, periodMs).join(QLatin1Char(' ')));
        else if (role == QLatin1String("kt-sensor"))
            notes
                << QStringLiteral(
                       "kt-sensor ran as `kt-sensor %1`, standard output to /dev/null, stopped with SIGTERM.")
                       .arg(clipoller::ktSensorArguments(port, periodMs).join(QLatin1Char(' ')));
        else if (role == KtSensorModbusTcp)
            notes << QStringLiteral("kt-sensor over Modbus TCP ran as `kt-sensor %1` %2.")
                         .arg(clipoller::ktSensorArguments(QStringLiteral("modbus-tcp://127.0.0.1:PORT"), periodMs)
                                  .join(QLatin1Char(' ')),
                              gateway);
        else if (role == MbpollModbusTcp)
            notes << QStringLiteral("mbpoll over Modbus TCP ran as `mbpoll %1` %2, standard output to /dev/null, "
                                    "stopped with SIGINT.")
                         .arg(clipoller::mbpollModbusTcpArguments(0, periodMs)
                                  .join(QLatin1Char(' '))
                                  .replace(QLatin1String("-p 0"), QLatin1String("-p PORT")),
                              gateway);
        else if (role == KtSensorTcp)
            notes << QStringLiteral("kt-sensor over RTU over TCP ran as `kt-sensor %1` against `socat TCP-LISTEN:PORT,"
                                    "bind=127.0.0.1,reuseaddr,fork,max-children=1 OPEN:<client pty>,rawer` (%2), "
                                    "the device server's own processor time not counted.")
                         .arg(clipoller::ktSensorArguments(QStringLiteral("tcp://127.0.0.1:PORT"), periodMs)
                                  .join(QLatin1Char(' ')),
                              benchrun::packageVersion(QStringLiteral("socat")));
    }
    for (const QString &note : notes)
        benchrun::out(QStringLiteral("- ") + note);
    benchrun::out();
    return 0;
}

} // namespace pairedcpu
