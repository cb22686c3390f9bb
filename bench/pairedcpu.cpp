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
    parser.addOptions({simOption, periodOption, secondsOption, roundsOption});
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

    // Polls come from the loop's timer, so a round of S seconds holds S / period of them on both
    // sides; the ratio does not depend on that count.
    const double polls = seconds * 1000.0 / periodMs;
    std::vector<double> baseMs, otherMs, ratios;
    qint64 baseNs = 0, otherNs = 0;
    for (int round = 0; round < rounds; ++round) {
        const Line &baseLine = lines[round % 2];
        const Line &otherLine = lines[1 - round % 2];
        QProcess base, other;
        const QStringList period{QStringLiteral("--period-ms"), QString::number(periodMs)};
        benchrun::startDriver(base, driverSettings(baseLine), QStringList{roles[0]} + period);
        benchrun::startDriver(other, driverSettings(otherLine), QStringList{roles[1]} + period);
        if (!base.waitForStarted(10000) || !other.waitForStarted(10000)) {
            std::fprintf(stderr, "kt-bench pair: a window did not start\n");
            return 1;
        }
        // Start-up left out: the windows are up and polling by then.
        QThread::sleep(4);
        const auto base0 = procstats::processCpuNs(base.processId());
        const auto other0 = procstats::processCpuNs(other.processId());
        QThread::sleep(seconds);
        const auto base1 = procstats::processCpuNs(base.processId());
        const auto other1 = procstats::processCpuNs(other.processId());
        benchrun::stop(base, SIGTERM);
        benchrun::stop(other, SIGTERM);
        if (!base0 || !base1 || !other0 || !other1 || *base1 == *base0) {
            std::fprintf(stderr, "kt-bench pair: a window's processor clock could not be read\n");
            return 1;
        }
        const qint64 b = *base1 - *base0;
        const qint64 o = *other1 - *other0;
        baseNs += b;
        otherNs += o;
        baseMs.push_back(b / 1e6 / polls);
        otherMs.push_back(o / 1e6 / polls);
        ratios.push_back(double(o) / double(b));
        std::fprintf(stderr, "pair round %d of %d: %s %.3f ms, %s %.3f ms per poll, ratio %.3f\n", round + 1,
                     rounds, qPrintable(roles[0]), baseMs.back(), qPrintable(roles[1]), otherMs.back(),
                     ratios.back());
    }

    QStringList perRound;
    for (const double r : ratios)
        perRound << QString::number(r, 'f', 3);
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("| %d ms loop, %d rounds of %d s side by side | %s | %s | ratio | per round | median |\n",
                periodMs, rounds, seconds, qPrintable(described(roles[0])), qPrintable(described(roles[1])));
    std::printf("|---|---:|---:|---:|---|---:|\n");
    std::printf("| processor time per poll | %.3f ms | %.3f ms | %.3f | %s (%.3f..%.3f) | %.3f |\n",
                baseNs / 1e6 / (polls * rounds), otherNs / 1e6 / (polls * rounds), double(otherNs) / double(baseNs),
                qPrintable(perRound.join(QStringLiteral(", "))), *low, *high, median(ratios));
    return 0;
}

} // namespace pairedcpu
