// Run one after the other, two ways of running the window meet different load from the rest of a
// shared machine, and the difference between them drowns in it. Run side by side they meet the
// same load, so each round's ratio shows what the second costs beyond the first. The two lines
// change places every round, so neither side keeps the quicker one.
#include "pairedcpu.h"

#include "benchcommon.h"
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
#include <vector>

namespace pairedcpu {
namespace {

struct Line
{
    SimBench sim;
    QTemporaryDir home;
    QTemporaryDir runtime;
};

bool prepare(Line &line, const QString &simulator, QString *error)
{
    if (!line.sim.startLine(error) ||
        !line.sim.startSimulator(simulator,
                                 {QStringLiteral("--reg"), benchrun::MoistureRegister, QStringLiteral("--reg"),
                                  benchrun::TemperatureRegister},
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
    return true;
}

// The bench's driver settings for one line: this program, the line's home and runtime folder.
benchrun::Settings driverSettings(const Line &line)
{
    benchrun::Settings settings;
    settings.self = QCoreApplication::applicationFilePath();
    settings.home = line.home.path();
    settings.runtimeDir = line.runtime.path();
    return settings;
}

// The driver's roles in the report's words.
QString described(const QString &role)
{
    if (role == QLatin1String("loop"))
        return QStringLiteral("bare window");
    if (role == QLatin1String("loop-window"))
        return QStringLiteral("tool window, line monitor not listening");
    if (role == QLatin1String("loop-empty-window"))
        return QStringLiteral("tool window, an empty window beside it active");
    if (role == QLatin1String("loop-monitor"))
        return QStringLiteral("tool window, line monitor, 通讯记录 closed");
    if (role == QLatin1String("loop-traffic"))
        return QStringLiteral("tool window, line monitor, 通讯记录 open and following");
    if (role.startsWith(QLatin1String("loop-trend-")))
        return QStringLiteral("tool window, 趋势图 shown, span %1").arg(role.mid(11));
    return role;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Processor time per answered poll of the two sides of each round of one kind.
struct Figures
{
    std::vector<double> baseMs, otherMs, ratios;
    qint64 baseNs = 0, otherNs = 0;
    qint64 baseAnswers = 0, otherAnswers = 0;

    void add(qint64 base, int baseCount, qint64 other, int otherCount)
    {
        baseNs += base;
        otherNs += other;
        baseAnswers += baseCount;
        otherAnswers += otherCount;
        baseMs.push_back(base / 1e6 / baseCount);
        otherMs.push_back(other / 1e6 / otherCount);
        ratios.push_back(otherMs.back() / baseMs.back());
    }
    double baseMsPerAnswer() const { return baseNs / 1e6 / double(baseAnswers); }
    double otherMsPerAnswer() const { return otherNs / 1e6 / double(otherAnswers); }
};

// The simulators log every frame to a pipe that this process reads. Read while a round runs: a
// simulator whose pipe has filled blocks on its log and stops answering.
void waitReading(Line (&lines)[2], int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        QThread::msleep(100);
        for (Line &line : lines)
            line.sim.simulatorLog();
    }
}

int answers(Line &line)
{
    return int(line.sim.simulatorLog(QStringLiteral("tx")).size());
}

void printRow(const QString &other, const Figures &f)
{
    if (f.ratios.empty())
        return;
    QStringList perRound;
    for (const double r : f.ratios)
        perRound << QString::number(r, 'f', 3);
    const auto [low, high] = std::minmax_element(f.ratios.begin(), f.ratios.end());
    std::printf("| %s | %.3f ms | %.3f ms | %.3f | %s (%.3f..%.3f) | %.3f |\n", qPrintable(other),
                f.baseMsPerAnswer(), f.otherMsPerAnswer(), f.otherMsPerAnswer() / f.baseMsPerAnswer(),
                qPrintable(perRound.join(QStringLiteral(", "))), *low, *high, median(f.ratios));
}

} // namespace

int run(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Processor time per poll of two ways of running the window, polling side by side on two lines."));
    parser.addHelpOption();
    const QCommandLineOption simOption(QStringLiteral("sim"), QStringLiteral("kt-sensor-sim"), QStringLiteral("PATH"));
    const QCommandLineOption periodOption(QStringLiteral("period-ms"), QStringLiteral("Loop period (default 100)"),
                                          QStringLiteral("MS"), QStringLiteral("100"));
    const QCommandLineOption secondsOption(QStringLiteral("round-seconds"),
                                           QStringLiteral("Length of each round (default 30)"), QStringLiteral("S"),
                                           QStringLiteral("30"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Rounds (default 4)"),
                                          QStringLiteral("N"), QStringLiteral("4"));
    const QCommandLineOption noiseOption(
        QStringLiteral("noise"), QStringLiteral("After each round, a round of the base beside itself, reported as the noise"));
    parser.addOptions({simOption, periodOption, secondsOption, roundsOption, noiseOption});
    parser.addPositionalArgument(QStringLiteral("base"), QStringLiteral("The driver role measured against"));
    parser.addPositionalArgument(QStringLiteral("other"), QStringLiteral("The driver role measured"));
    parser.process(app);
    const QStringList roles = parser.positionalArguments();
    if (roles.size() != 2 || !parser.isSet(simOption)) {
        std::fprintf(stderr, "usage: kt-bench pair --sim PATH [options] BASE_ROLE OTHER_ROLE\n");
        return 1;
    }
    const int periodMs = qMax(1, parser.value(periodOption).toInt());
    const int seconds = qMax(1, parser.value(secondsOption).toInt());
    const int rounds = qMax(1, parser.value(roundsOption).toInt());

    Line lines[2];
    QString error;
    for (Line &line : lines) {
        if (!prepare(line, parser.value(simOption), &error)) {
            std::fprintf(stderr, "kt-bench pair: %s\n", qPrintable(error));
            return 1;
        }
    }

    const double expectedPolls = seconds * 1000.0 / periodMs;
    // With --noise, a round of the base beside itself follows each measured round, so that the
    // noise is taken under the same load as the figure it is read against.
    const bool withNoise = parser.isSet(noiseOption);
    Figures measured, noise;
    for (int round = 0; round < rounds * (withNoise ? 2 : 1); ++round) {
        const bool noiseRound = withNoise && round % 2 == 1;
        const QString &otherRole = noiseRound ? roles[0] : roles[1];
        // Each kind of round changes lines every time it comes round.
        const int kindRound = withNoise ? round / 2 : round;
        Line &baseLine = lines[kindRound % 2];
        Line &otherLine = lines[1 - kindRound % 2];
        QProcess base, other;
        const QStringList period{QStringLiteral("--period-ms"), QString::number(periodMs)};
        benchrun::startDriver(base, driverSettings(baseLine), QStringList{roles[0]} + period);
        benchrun::startDriver(other, driverSettings(otherLine), QStringList{otherRole} + period);
        if (!base.waitForStarted(10000) || !other.waitForStarted(10000)) {
            std::fprintf(stderr, "kt-bench pair: a window did not start\n");
            return 1;
        }
        // Start-up left out: the windows are up and polling by then.
        waitReading(lines, 4000);
        const auto base0 = procstats::processCpuNs(base.processId());
        const auto other0 = procstats::processCpuNs(other.processId());
        const int baseAnswers0 = answers(baseLine);
        const int otherAnswers0 = answers(otherLine);
        waitReading(lines, seconds * 1000);
        const auto base1 = procstats::processCpuNs(base.processId());
        const auto other1 = procstats::processCpuNs(other.processId());
        const int baseAnswers = answers(baseLine) - baseAnswers0;
        const int otherAnswers = answers(otherLine) - otherAnswers0;
        benchrun::stop(base, SIGTERM);
        benchrun::stop(other, SIGTERM);
        if (!base0 || !base1 || !other0 || !other1 || *base1 == *base0) {
            std::fprintf(stderr, "kt-bench pair: a window's processor clock could not be read\n");
            return 1;
        }
        // A window whose sensor fell silent does less per poll than one that is answered: such a
        // round measures nothing.
        if (qMin(baseAnswers, otherAnswers) < 0.9 * expectedPolls) {
            std::fprintf(stderr, "kt-bench pair: %d and %d answers in a round that should hold %.0f\n", baseAnswers,
                         otherAnswers, expectedPolls);
            return 1;
        }
        Figures &figures = noiseRound ? noise : measured;
        figures.add(*base1 - *base0, baseAnswers, *other1 - *other0, otherAnswers);
        std::fprintf(stderr, "pair round %d: %s %.3f ms, %s %.3f ms per answer (%d, %d answers), ratio %.3f\n",
                     round + 1, qPrintable(roles[0]), figures.baseMs.back(), qPrintable(otherRole),
                     figures.otherMs.back(), baseAnswers, otherAnswers, figures.ratios.back());
    }

    std::printf("| %d ms loop, %d rounds of %d s side by side, per answered poll | %s | other | ratio | per round | median |\n",
                periodMs, rounds, seconds, qPrintable(described(roles[0])));
    std::printf("|---|---:|---:|---:|---|---:|\n");
    if (withNoise)
        printRow(described(roles[0]) + QStringLiteral(" beside itself (the noise)"), noise);
    printRow(described(roles[1]), measured);
    return 0;
}

} // namespace pairedcpu
