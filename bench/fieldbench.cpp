// kt-bench field: kt-sensor log on a bus of ten simulated sensors paced like the wire at 9600 baud.
// A pty carries bytes as fast as they are written, so unpaced the logger's polls a second would say
// how fast the machine is, not how well the logger uses the line.
#include "fieldbench.h"

#include "benchcommon.h"
#include "fieldline.h"

#include <QCommandLineParser>
#include <QSet>

#include <numeric>

namespace fieldbench {
namespace {

using fieldline::fail;
using fieldline::fileText;
using fieldline::Row;

// The address list given to the logger in each run, also when one of the ten sensors is left out
// of the simulator.
const QString TenSensors = QStringLiteral("1-10");
// Must be the address missing from the sensor list of the silent run in measure(), and cannot be
// 1, because the polls of address 1 mark the sweeps.
constexpr int SilentAddress = 5;
// How long a poller runs before its figures are taken: the start-up is not a poll.
constexpr int WarmUpMs = 1500;

// One poller's figures, summed over the rounds.
struct Side
{
    qint64 answers = 0;
    qint64 cpuNs = 0;
    // Measured time only, without warm-ups. Rates are therefore total answers over total time, not
    // a mean of the rounds' rates.
    double seconds = 0;

    double pollsPerSecond() const { return seconds > 0 ? double(answers) / seconds : 0; }
    // For example, 6,000,000 ns over 20 answers is 0.3 ms a poll. Without answers it is NAN, which
    // benchrun::ms prints as n/a.
    double cpuMsPerPoll() const { return answers > 0 ? double(cpuNs) / 1e6 / double(answers) : NAN; }
};

// Takes a fraction, not a percentage: 0.934 gives "93.4 %".
QString percent(double share)
{
    return QStringLiteral("%1 %").arg(100 * share, 0, 'f', 1);
}

// Every request on a line must be the logger's poll: registers 0 and 1 of one of the ten addresses.
bool onlyPollsOfTen(SimBench &line, QSet<int> *addresses)
{
    // Address, function 03, first register 0, count 2, then two CRC bytes that may hold anything.
    // The anchors refuse a longer or shorter frame.
    static const QRegularExpression poll(
        QStringLiteral("^([0-9A-F]{2}) 03 00 00 00 02 [0-9A-F]{2} [0-9A-F]{2}$"));
    bool only = true;
    for (const QString &request : line.simulatorLog(QStringLiteral("rx"))) {
        const auto match = poll.match(request);
        // The address is hexadecimal, so "0A" is 10. A request that does not match counts as
        // address 0, which fails the range check below.
        const int address = match.hasMatch() ? match.captured(1).toInt(nullptr, 16) : 0;
        only = only && address >= 1 && address <= 10;
        // Goes on after a bad request, so the set holds the addresses from the whole log. It can
        // contain 0, which the report leaves out by listing 1 to 10 only.
        addresses->insert(address);
    }
    return only;
}

// What the side-by-side rounds add up to, filled by throughput() and read by the report in
// measure().
struct Throughput
{
    Side logger, mbpoll;
    int rounds = 0;
    int roundSeconds = 0;
    // The logger's processor time per answer divided by mbpoll's, one entry a round, already
    // formatted.
    QStringList perRound;
    QString loggerFaults; // outcomes other than ok in the logger's rows
    // Counts the rows of the whole files, warm-up included, so it is not the same figure as
    // logger.answers.
    qint64 loggerRows = 0;
    bool onlyPolls = true;
    QSet<int> addresses;
};

// kt-sensor log and mbpoll at the same time, each on its own line of ten sensors; the two change
// lines every round, so that neither keeps the quicker one.
Throughput throughput(const QString &simulator, const QString &ktSensor, const QString &mbpoll, int rounds,
                      int seconds, const QDir &work)
{
    // Both lines are started once and serve all rounds, so their simulator logs keep growing; each
    // round has to subtract the counts it began with.
    SimBench lines[2];
    QString error;
    for (SimBench &line : lines)
        if (!fieldline::startLine(line, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, simulator, &error))
            fail(error);
    const QList<SimBench *> both{&lines[0], &lines[1]};

    Throughput t;
    t.rounds = rounds;
    t.roundSeconds = seconds;
    QList<Row> rows;
    for (int round = 0; round < rounds; ++round) {
        // Round 0 puts the logger on lines[0] and mbpoll on lines[1], round 1 the other way about.
        // Only an even number of rounds gives each poller both lines equally often.
        SimBench &loggerLine = lines[round % 2];
        SimBench &mbpollLine = lines[1 - round % 2];
        // Each round has its own files, so the rows of one round cannot be mixed with those of
        // another.
        const QString csv = work.filePath(QStringLiteral("round-%1.csv").arg(round + 1));
        const QString err = work.filePath(QStringLiteral("round-%1.err").arg(round + 1));
        QProcess logger, poller;
        fieldline::startLogger(logger, ktSensor, fieldline::clientPort(loggerLine), TenSensors, csv, err);
        fieldline::startMbpoll(poller, mbpoll, fieldline::clientPort(mbpollLine));
        if (!logger.waitForStarted(10000) || !poller.waitForStarted(10000))
            fail(QStringLiteral("kt-sensor log or mbpoll did not start"));
        fieldline::waitReading(both, WarmUpMs);
        // Checked before the measurement so that a poller that quit early, for instance over a bad
        // argument, is reported with the logger's stderr text.
        if (!fieldline::stillRunning(logger) || !fieldline::stillRunning(poller))
            fail(QStringLiteral("a poller ended before it was measured: %1").arg(fileText(err)));

        // Clocks first, then answers, then the time. The readings at the end follow the same
        // order, so the small delays between them shift both ends of the window alike.
        const auto loggerCpu0 = procstats::processCpuNs(logger.processId());
        const auto mbpollCpu0 = procstats::processCpuNs(poller.processId());
        const qint64 loggerAnswers0 = loggerLine.simulatorLog(QStringLiteral("tx")).size();
        const qint64 mbpollAnswers0 = mbpollLine.simulatorLog(QStringLiteral("tx")).size();
        const qint64 start = procstats::monotonicNs();
        fieldline::waitReading(both, seconds * 1000);
        const auto loggerCpu1 = procstats::processCpuNs(logger.processId());
        const auto mbpollCpu1 = procstats::processCpuNs(poller.processId());
        const qint64 loggerAnswers = loggerLine.simulatorLog(QStringLiteral("tx")).size() - loggerAnswers0;
        const qint64 mbpollAnswers = mbpollLine.simulatorLog(QStringLiteral("tx")).size() - mbpollAnswers0;
        // The time that really passed, not the seconds asked for, so a wait that overruns does not
        // raise the rate.
        const double elapsed = double(procstats::monotonicNs() - start) / 1e9;
        // Stopped only after the last readings: the clocks need living processes, and the cost of
        // shutting down stays out of the figures.
        benchrun::stop(logger, SIGTERM);
        benchrun::stop(poller, SIGINT); // mbpoll's way to end
        // The clocks are optionals that are dereferenced below, so this relies on fail() not
        // returning.
        if (!loggerCpu0 || !loggerCpu1 || !mbpollCpu0 || !mbpollCpu1)
            fail(QStringLiteral("a poller's processor clock could not be read"));
        // Also keeps zero out of the divisions in the ratio below.
        if (loggerAnswers == 0 || mbpollAnswers == 0)
            fail(QStringLiteral("a poller's sensors did not answer (%1 and %2 answers)")
                     .arg(loggerAnswers)
                     .arg(mbpollAnswers));

        t.logger.answers += loggerAnswers;
        t.logger.cpuNs += *loggerCpu1 - *loggerCpu0;
        t.logger.seconds += elapsed;
        t.mbpoll.answers += mbpollAnswers;
        t.mbpoll.cpuNs += *mbpollCpu1 - *mbpollCpu0;
        t.mbpoll.seconds += elapsed;
        // With 30 ms of processor time over 300 answers for the logger and 36 ms over 300 for
        // mbpoll, this is 0.1 / 0.12 = 0.833: below 1 the logger is the cheaper one.
        const double ratio = (double(*loggerCpu1 - *loggerCpu0) / double(loggerAnswers)) /
                             (double(*mbpollCpu1 - *mbpollCpu0) / double(mbpollAnswers));
        t.perRound << QString::number(ratio, 'f', 3);
        // Read once the logger has ended, so that the rows it wrote while stopping are in the
        // file.
        rows += fieldline::readRows(csv);
        std::fprintf(
            stderr, "field round %d of %d: kt-sensor log %.1f polls/s, mbpoll %.1f polls/s, ratio %.3f\n",
            round + 1, rounds, double(loggerAnswers) / elapsed, double(mbpollAnswers) / elapsed, ratio);
    }
    t.loggerRows = rows.size();
    t.loggerFaults = fieldline::otherOutcomes(rows);
    // The call stands to the left of &&, so the second line is examined, and its addresses
    // collected, even when the first has already failed. The logs cover warm-ups as well as
    // measured time.
    for (SimBench &line : lines)
        t.onlyPolls = onlyPollsOfTen(line, &t.addresses) && t.onlyPolls;
    return t;
}

// The sweeps over the ten addresses, timed between two polls of address 1 from fromMs on.
struct Sweeps
{
    // One entry for each pair of successive polls of address 1, in milliseconds.
    std::vector<double> ms;
    // Runs from fromMs to the last row of any address, the silent one included; 0 when no row is
    // later than fromMs.
    double windowS = 0;
    int silentPolls = 0; // polls of the silent address in the window
    QString faults;      // outcomes other than ok of the sensors that answer
};

// Expects rows in time order. With fromMs = 1000 and address 1 at 1200, 1450 and 1700, the sweeps
// are 250 and 250 ms; the stretch before 1200 is no whole sweep and is not counted. Pass 0 as
// silent when all sensors answer, since no sensor has that address.
Sweeps sweepsOf(const QList<Row> &rows, qint64 fromMs, int silent)
{
    Sweeps sweeps;
    qint64 previous = -1, last = fromMs;
    QList<Row> answering;
    for (const Row &row : rows) {
        if (row.unixMs <= fromMs) // the row that opens the window is not in it
            continue;
        last = row.unixMs;
        // The silent sensor's failures are expected, so they are counted apart and kept out of the
        // faults. Their time still lengthens the sweep they fall in.
        if (row.address == silent) {
            ++sweeps.silentPolls;
            continue;
        }
        answering << row;
        if (row.address != 1)
            continue;
        // -1 means that no poll of address 1 has been seen yet, so the first one only starts the
        // timing.
        if (previous >= 0)
            sweeps.ms.push_back(double(row.unixMs - previous));
        previous = row.unixMs;
    }
    sweeps.windowS = double(last - fromMs) / 1000;
    sweeps.faults = fieldline::otherOutcomes(answering);
    return sweeps;
}

// When the silent sensor failed for the third time in a row: the logger leaves it alone from then.
qint64 backoffSetIn(const QList<Row> &rows, int silent)
{
    int failures = 0;
    for (const Row &row : rows) {
        if (row.address != silent)
            continue;
        // One good answer starts the count again: failed, ok, failed, failed, failed gives the
        // time of the fifth row. Rows of other addresses in between do not break the series.
        failures = row.outcome == QLatin1String("ok") ? 0 : failures + 1;
        if (failures == 3)
            return row.unixMs;
    }
    // Negative tells runAlone that the backoff has not set in yet and that it must read the file
    // again.
    return -1;
}

// The logger alone on a line whose sensors are `sensors`, polling addresses 1 to 10: its rows, and in
// *fromMs the time of the row from which on they are measured, `seconds` long.
QList<Row> runAlone(const QString &simulator, const QString &ktSensor, const QList<int> &sensors, int seconds,
                    const QDir &work, const QString &name, qint64 *fromMs)
{
    SimBench line;
    QString error;
    if (!fieldline::startLine(line, sensors, simulator, &error))
        fail(error);
    const QString csv = work.filePath(name + QStringLiteral(".csv"));
    const QString err = work.filePath(name + QStringLiteral(".err"));
    QProcess logger;
    fieldline::startLogger(logger, ktSensor, fieldline::clientPort(line), TenSensors, csv, err);
    if (!logger.waitForStarted(10000))
        fail(QStringLiteral("kt-sensor log did not start"));
    // Only the length of the list is looked at; which sensor is silent comes from SilentAddress,
    // so a shorter list must lack exactly that one.
    const bool silent = sensors.size() < 10;
    // Without a silent sensor the window opens after the start-up; with one, once the backoff has
    // set in (three timeouts of a second each and the sweeps between them).
    *fromMs = -1;
    // Reads the whole file afresh every 200 ms while the logger is still writing it. With all
    // sensors answering, the window opens at the earliest on the pass where waited is 1600, the
    // first multiple of 200 past WarmUpMs.
    for (int waited = 0; *fromMs < 0 && waited < 30000; waited += 200) {
        fieldline::waitReading({&line}, 200);
        if (!fieldline::stillRunning(logger))
            fail(QStringLiteral("kt-sensor log ended: %1").arg(fileText(err)));
        const QList<Row> rows = fieldline::readRows(csv);
        if (silent)
            *fromMs = backoffSetIn(rows, SilentAddress);
        else if (waited >= WarmUpMs && !rows.isEmpty())
            *fromMs = rows.last().unixMs;
    }
    if (*fromMs < 0)
        fail(QStringLiteral("the silent sensor's backoff did not set in within 30 s"));
    fieldline::waitReading({&line}, seconds * 1000);
    benchrun::stop(logger, SIGTERM);
    // Returns the rows from the very start, including those before *fromMs; sweepsOf drops them.
    return fieldline::readRows(csv);
}

// The count of silent polls comes as text, so that the run without a silent sensor can show a
// dash.
QString sweepRow(const QString &name, const Sweeps &s, const QString &silentPolls)
{
    // With no complete sweep in the window, the median, mean and longest all come out as n/a
    // instead of dividing by zero or reading past an empty vector.
    const double mean =
        s.ms.empty() ? NAN : std::accumulate(s.ms.begin(), s.ms.end(), 0.0) / double(s.ms.size());
    return QStringLiteral("| %1 | %2 s | %3 | %4 | %5 | %6 | %7 | %8 |")
        .arg(name)
        .arg(s.windowS, 0, 'f', 1)
        .arg(s.ms.size())
        .arg(benchrun::ms(benchrun::median(s.ms)), benchrun::ms(mean),
             benchrun::ms(s.ms.empty() ? NAN : *std::max_element(s.ms.begin(), s.ms.end())), silentPolls,
             s.faults.isEmpty() ? QStringLiteral("none") : s.faults);
}

// Measures first and prints afterwards: the side-by-side rounds, the sweeps with ten sensors, the
// sweeps with one silent, then the report on stdout. The verdicts are text only; a missed bound
// still returns 0, while a missing program path returns 1.
int measure(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "kt-sensor log on ten simulated sensors paced like the wire at 9600 baud: polls a second against "
        "the line's limit, processor time per poll beside mbpoll, and the sweep with a silent sensor."));
    parser.addHelpOption();
    using benchrun::valueOption;
    const QCommandLineOption simOption = valueOption("sim", "kt-sensor-sim program", "PATH");
    const QCommandLineOption ktSensorOption = valueOption("kt-sensor", "kt-sensor program", "PATH");
    const QCommandLineOption mbpollOption = valueOption("mbpoll", "mbpoll program", "PATH");
    const QCommandLineOption roundsOption =
        valueOption("rounds", "Rounds of kt-sensor log beside mbpoll (default 2)", "N", "2");
    const QCommandLineOption secondsOption =
        valueOption("round-seconds", "Length of each round (default 15)", "S", "15");
    const QCommandLineOption sweepOption = valueOption(
        "sweep-seconds", "How long the sweeps are timed, with and without the silent sensor (default 25)",
        "S", "25");
    parser.addOptions({simOption, ktSensorOption, mbpollOption, roundsOption, secondsOption, sweepOption});
    parser.process(app);
    const QString simulator = parser.value(simOption);
    const QString ktSensor = parser.value(ktSensorOption);
    const QString mbpoll = parser.value(mbpollOption);
    if (simulator.isEmpty() || ktSensor.isEmpty() || mbpoll.isEmpty()) {
        std::fprintf(stderr, "usage: kt-bench field --sim PATH --kt-sensor PATH --mbpoll PATH [options]\n");
        return 1;
    }
    // Text that is not a number converts to 0, so the lower limits also catch a mistyped value.
    const int rounds = qMax(1, parser.value(roundsOption).toInt());
    const int seconds = qMax(1, parser.value(secondsOption).toInt());
    const int sweepSeconds = qMax(2, parser.value(sweepOption).toInt());

    QTemporaryDir workDir;
    const QDir work(workDir.path());
    const QString loadBefore = procstats::loadAverage();
    const qint64 started = procstats::monotonicNs();

    benchrun::progress(
        QStringLiteral("field: kt-sensor log beside mbpoll, %1 × %2 s").arg(rounds).arg(seconds));
    const Throughput t = throughput(simulator, ktSensor, mbpoll, rounds, seconds, work);

    benchrun::progress(QStringLiteral("field: sweeps with ten sensors answering, %1 s").arg(sweepSeconds));
    qint64 fromMs = 0;
    const QList<Row> answeringRows = runAlone(simulator, ktSensor, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                                              sweepSeconds, work, QStringLiteral("answering"), &fromMs);
    // Has to come before the second runAlone, which overwrites fromMs with the start of its own
    // window.
    const Sweeps answering = sweepsOf(answeringRows, fromMs, 0);
    benchrun::progress(QStringLiteral("field: sweeps with address %1 silent, %2 s once its backoff set in")
                           .arg(SilentAddress)
                           .arg(sweepSeconds));
    // Address 5 is left out of the simulator but stays in the logger's list, so polls to it time
    // out.
    const QList<Row> silentRows = runAlone(simulator, ktSensor, {1, 2, 3, 4, 6, 7, 8, 9, 10}, sweepSeconds,
                                           work, QStringLiteral("silent"), &fromMs);
    const Sweeps silent = sweepsOf(silentRows, fromMs, SilentAddress);

    // The report.
    const double limitMs = fieldline::pollLimitMs();
    // By the report's own reckoning, 24 characters of 11 bits at 9600 baud take 27.5 ms, which
    // allows 36.4 polls a second; the 90 % bound then lies near 32.7.
    const double limit = 1000 / limitMs;
    const double share = t.logger.pollsPerSecond() / limit;
    // Formed from the sums over all rounds, so it need not equal the mean of the per-round ratios
    // printed beside it.
    const double cpuRatio = t.logger.cpuMsPerPoll() / t.mbpoll.cpuMsPerPoll();
    // Compares the unrounded share: 0.8996 is printed as 90.0 % and still counts as under.
    const bool fastEnough = share >= 0.90;
    const bool cheapEnough = cpuRatio <= 1.00;
    benchrun::out(QStringLiteral("## The field logger on ten sensors at 9600 baud (`kt-bench field`)"));
    benchrun::out();
    benchrun::out(
        QStringLiteral("**kt-sensor log: %1 polls/s, %2 of the line's limit (bound at least 90 %: %3); "
                       "processor time per poll %4× mbpoll's (bound at most 1.00×: %5).**")
            .arg(t.logger.pollsPerSecond(), 0, 'f', 1)
            .arg(percent(share), fastEnough ? QStringLiteral("within") : QStringLiteral("under"))
            .arg(cpuRatio, 0, 'f', 3)
            .arg(cheapEnough ? QStringLiteral("within") : QStringLiteral("over")));
    benchrun::out();
    benchrun::out(
        QStringLiteral("- Line: socat pty pairs, kt-sensor-sim --wire --baud 9600 with ten sensors at "
                       "addresses 1 to 10 (registers 0=2345, 1=2600): each answer begins once the "
                       "request would have crossed the wire and 3.5 characters have passed, then one "
                       "byte per character of 11 bits (%1 ms).")
            .arg(fieldline::characterMs(), 0, 'f', 3));
    benchrun::out(QStringLiteral("- The line's limit: a poll is 8 + 9 characters and two silences of 3.5, 24 "
                                 "characters or %1 ms, so at most %2 polls/s.")
                      .arg(limitMs, 0, 'f', 1)
                      .arg(limit, 0, 'f', 1));
    benchrun::out();
    benchrun::out(
        QStringLiteral("| side by side, each on its own line, %1 × %2 s | polls/s | share of the limit | "
                       "CPU per poll | bound | verdict |")
            .arg(t.rounds)
            .arg(t.roundSeconds));
    benchrun::out(QStringLiteral("|---|---:|---:|---:|---|---|"));
    benchrun::out(
        QStringLiteral("| `kt-sensor log --addresses 1-10 --interval 0` | %1 | %2 | %3 | at least 90 % "
                       "of the limit | %4 |")
            .arg(t.logger.pollsPerSecond(), 0, 'f', 1)
            .arg(percent(share), benchrun::ms(t.logger.cpuMsPerPoll()),
                 fastEnough ? QStringLiteral("within") : QStringLiteral("under")));
    benchrun::out(
        QStringLiteral("| `mbpoll -a 1:10 -l 10` | %1 | %2 | %3 |  |  |")
            .arg(t.mbpoll.pollsPerSecond(), 0, 'f', 1)
            .arg(percent(t.mbpoll.pollsPerSecond() / limit), benchrun::ms(t.mbpoll.cpuMsPerPoll())));
    benchrun::out(
        QStringLiteral("| kt-sensor log's CPU per poll over mbpoll's | | | %1× (per round %2) | at most "
                       "1.00× | %3 |")
            .arg(cpuRatio, 0, 'f', 3)
            .arg(t.perRound.join(QStringLiteral(", ")),
                 cheapEnough ? QStringLiteral("within") : QStringLiteral("over")));
    benchrun::out();
    // Walks 1 to 10 because a QSet has no order; this gives an ascending list and skips the 0 that
    // stands for unreadable requests.
    QStringList addresses;
    for (int address = 1; address <= 10; ++address)
        if (t.addresses.contains(address))
            addresses << QString::number(address);
    benchrun::out(
        QStringLiteral("- Polls counted as the answers the simulators sent while measured; the first "
                       "%1 s after each start left out. Processor time: user + system, all threads.")
            .arg(WarmUpMs / 1000.0, 0, 'f', 1));
    benchrun::out(t.onlyPolls
                      ? QStringLiteral("- Every request on both lines read registers 0 and 1; addresses "
                                       "polled: %1.")
                            .arg(addresses.join(QStringLiteral(", ")))
                      : QStringLiteral("- **Requests other than reads of registers 0 and 1 at addresses 1 "
                                       "to 10 came on the lines.**"));
    benchrun::out(
        QStringLiteral("- kt-sensor log's rows: %1, other outcomes than ok: %2. It ran as `kt-sensor %3`, "
                       "stopped with SIGTERM.")
            .arg(t.loggerRows)
            .arg(t.loggerFaults.isEmpty() ? QStringLiteral("none") : t.loggerFaults,
                 QStringLiteral("log --port <client pty> --baud 9600 --addresses 1-10 --interval 0 "
                                "--format csv --output <file>")));
    // Builds the shown command from the same function that supplies mbpoll's arguments, with a
    // placeholder for the port.
    benchrun::out(
        QStringLiteral("- mbpoll (%1) ran as `mbpoll %2`, standard output to /dev/null, stopped with "
                       "SIGINT: -l 10 is the shortest pause it accepts between two polls, and it "
                       "waits it after every address.")
            .arg(benchrun::packageVersion(QStringLiteral("mbpoll")),
                 fieldline::mbpollArguments(QStringLiteral("<client pty>")).join(QLatin1Char(' '))));
    benchrun::out();

    benchrun::out(
        QStringLiteral("| kt-sensor log alone, addresses 1–10 back to back, timeout 1000 ms | measured "
                       "| sweeps | median sweep | mean sweep | longest | polls of the silent one | "
                       "other outcomes |"));
    benchrun::out(QStringLiteral("|---|---:|---:|---:|---:|---:|---:|---|"));
    benchrun::out(sweepRow(QStringLiteral("ten sensors answering"), answering, QStringLiteral("–")));
    benchrun::out(sweepRow(QStringLiteral("address %1 silent, from its third timeout on").arg(SilentAddress),
                           silent, QString::number(silent.silentPolls)));
    benchrun::out();
    benchrun::out(
        QStringLiteral("- A sweep is timed from one poll of address 1 to the next, by the times of the "
                       "logger's rows (to the millisecond). Ten polls take at least %1 ms on the wire, "
                       "nine %2 ms.")
            .arg(10 * limitMs, 0, 'f', 0)
            .arg(9 * limitMs, 0, 'f', 0));
    // %3 occurs twice and one arg() fills both: at one timeout of 1 s a sweep, the number of
    // sweeps is also the number of seconds that polling every time would have cost.
    benchrun::out(
        QStringLiteral("- Once it failed three times in a row the silent sensor was polled %1 in %2 s, "
                       "each a timeout of 1 s, over %3 sweeps: one timeout per backoff period (2 s, "
                       "doubling up to a minute), where polling it every sweep would have cost %3.")
            .arg(silent.silentPolls == 1 ? QStringLiteral("once")
                                         : QStringLiteral("%1 times").arg(silent.silentPolls))
            .arg(silent.windowS, 0, 'f', 1)
            .arg(silent.ms.size()));
    // Integer division, so the duration is cut to whole seconds; it spans all the measurements and
    // the printing up to here.
    benchrun::out(
        QStringLiteral("- Load average (1, 5, 15 min): %1 before, %2 after; the field figures took %3 s.")
            .arg(loadBefore, procstats::loadAverage())
            .arg((procstats::monotonicNs() - started) / 1000000000));
    benchrun::out();
    return 0;
}

} // namespace

int run(int argc, char *argv[])
{
    return fieldline::runCommand("field", measure, argc, argv);
}

} // namespace fieldbench
