// The bench run: the socat pair and the simulated sensor, each measurement in a fresh process, and
// the markdown report. Everything it measures lives in other processes, so its own work stays out.
// The processor-time bounds are the pairs' ("kt-bench pair"), which set two pollers side by side.
#include "benchrun.h"

#include "measurements.h"
#include "simbench.h"

#include <QCommandLineParser>

namespace benchrun {

// Returns 1 when an option is missing or the set-up fails, and 0 once the report is printed; a
// soak problem is handed to the report and leaves the exit code alone. The parser takes argv[0] as
// the program name and reads options from argv[1] on.
int run(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption simOption = valueOption("sim", "kt-sensor-sim program", "PATH");
    const QCommandLineOption commandOption =
        valueOption("command", "The command line to show in the report", "TEXT");
    const QCommandLineOption soakPollsOption = valueOption("soak-polls", "Back-to-back polls", "N");
    const QCommandLineOption loopSecondsOption =
        valueOption("loop-seconds", "Duration of the loop soak", "S");
    const QCommandLineOption launchesOption = valueOption("launches", "Start-up launches", "N");
    const QCommandLineOption latencyPollsOption =
        valueOption("latency-polls", "Polls timed for latency", "N");
    parser.addOptions(
        {simOption, commandOption, soakPollsOption, loopSecondsOption, launchesOption, latencyPollsOption});
    parser.addHelpOption();
    parser.process(app);

    Settings settings;
    // The measurements start this same executable again as their window side.
    settings.self = QCoreApplication::applicationFilePath();
    settings.simulator = parser.value(simOption);
    settings.command =
        parser.isSet(commandOption) ? parser.value(commandOption) : QStringLiteral("kt-bench run");
    // An option that was not given has an empty value, which would convert to 0, so the defaults
    // in Settings are overwritten only when it is set.
    if (parser.isSet(soakPollsOption))
        settings.soakPolls = parser.value(soakPollsOption).toLongLong();
    if (parser.isSet(loopSecondsOption))
        settings.loopSeconds = parser.value(loopSecondsOption).toInt();
    if (parser.isSet(launchesOption))
        settings.launches = parser.value(launchesOption).toInt();
    if (parser.isSet(latencyPollsOption))
        settings.latencyPolls = parser.value(latencyPollsOption).toLongLong();
    if (settings.simulator.isEmpty()) {
        std::fprintf(stderr, "kt-bench run: --sim is required\n");
        return 1;
    }

    // Taken before socat, the simulator and the windows start, so that the baseline does not
    // contain the bench's own load.
    settings.loadBefore = procstats::loadAverage();
    settings.cpuBefore = procstats::machineCpu();
    SimBench line;
    QString error;
    if (!line.startLine(&error)) {
        std::fprintf(stderr, "kt-bench: %s\n", qPrintable(error));
        return 1;
    }
    // Holds the tool's home, the runtime directory and the simulator's log; all of it is deleted
    // when run() returns.
    QTemporaryDir work;
    const QDir dir(work.path());
    settings.home = dir.filePath(QStringLiteral("home"));
    settings.runtimeDir = dir.filePath(QStringLiteral("runtime"));
    dir.mkpath(QStringLiteral("home/ports"));
    dir.mkpath(QStringLiteral("runtime"));
    // XDG_RUNTIME_DIR has to be accessible to its owner alone (mode 0700).
    QFile::setPermissions(settings.runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile commSet(dir.filePath(QStringLiteral("home/comm.set")));
    // The settings line is 8 bytes long, so any other count is a failed write. The link makes
    // ports/com1 in the tool's home lead to the client end of the line.
    if (!commSet.open(QIODevice::WriteOnly) || commSet.write("1,9600\r\n") != 8 ||
        !QFile::link(line.clientDevice(), dir.filePath(QStringLiteral("home/ports/com1")))) {
        std::fprintf(stderr, "kt-bench: cannot set up the tool's home in %s\n", qPrintable(dir.path()));
        return 1;
    }
    // Flushes the buffered line to disk before a window reads the file.
    commSet.close();

    const QString simLogPath = dir.filePath(QStringLiteral("sim.log"));
    // Declared after the line and the work directory, so it is destroyed before them: on the early
    // return below, QProcess kills the simulator while both still exist.
    QProcess simulator;
    simulator.setStandardOutputFile(simLogPath);
    simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    simulator.start(settings.simulator,
                    {QStringLiteral("--reg"), MoistureRegister, QStringLiteral("--reg"), TemperatureRegister,
                     QStringLiteral("--timestamps"), line.simulatorDevice()});
    SimLog log(simLogPath);
    QElapsedTimer waited;
    waited.start();
    // The log file may not exist at first; refresh() then does nothing and the next pass tries
    // again.
    while (!log.ready() && waited.elapsed() < 10000 && simulator.state() != QProcess::NotRunning) {
        QThread::msleep(10);
        log.refresh();
    }
    if (!log.ready()) {
        std::fprintf(stderr, "kt-bench: the simulator did not report ready\n");
        return 1;
    }

    QString soakProblem;
    // The three measurements run one after another, so no two of them poll the one simulated line
    // at the same time.
    const QList<SoakRow> soakRows = soak(settings, log, &soakProblem);
    const StartupFigures start = startup(settings);
    const LatencyFigures lat = latency(settings, log);

    simulator.terminate();
    simulator.waitForFinished(5000);
    out();
    report(settings, soakRows, soakProblem, start, lat);
    return 0;
}

} // namespace benchrun
