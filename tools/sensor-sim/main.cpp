// kt-sensor-sim: pretends to be a KT7416R/KT9531R soil sensor on a serial line
// (typically one end of a socat pty pair), so that kt-sensor-tool can be run and
// tested without hardware. See --help for the options and the stdout log format.

#include "answershaper.h"
#include "sensorbus.h"
#include "sensormodel.h"
#include "sensoroption.h"
#include "serialline.h"
#include "simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// File scope, because a signal handler gets no context argument. The handler writes to end 1 and
// the notifier reads from end 0.
int signalPipe[2] = {-1, -1};

// Runs in signal context, so it may call only async-signal-safe functions: write() is one, while
// Qt, stdio and memory allocation are not.
void onSignal(int signo)
{
    // write() may overwrite errno, and the interrupted code could be just about to read its own
    // value, so it is put back before returning.
    const int savedErrno = errno;
    // The byte carries the signal number itself, for example 15 for SIGTERM on Linux, which is how
    // the reader tells a release from a shutdown.
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// Signals are turned into bytes on a pipe, so that shutdown (and, under --hold,
// a release on SIGUSR1) runs in the event loop and not inside a signal handler.
bool installSignalHandlers(QCoreApplication &app, const std::function<void()> &onRelease)
{
    // The pipe has to exist before the first sigaction(), or an early signal would write to
    // descriptor -1. O_NONBLOCK matters at both ends: the handler must not block on a full pipe,
    // and the read loop below ends by failing on an empty one.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Restarts many system calls that a signal interrupts, instead of letting them fail with
    // EINTR.
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0)
        return false;
    // With an empty onRelease SIGUSR1 keeps its default action, which ends the process. It also
    // means that a SIGUSR1 byte can only reach the pipe when there is a function to call, so the
    // reader needs no check of its own.
    if (onRelease && ::sigaction(SIGUSR1, &action, nullptr) != 0)
        return false;

    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    // onRelease is captured by copy because the connection outlives this call; app is captured by
    // reference and has to outlive the connection.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, onRelease] {
        char byte;
        bool quit = false;
        // Empties the pipe in one go, with one release per SIGUSR1 byte. Signals of the same kind
        // that arrive while one is still pending merge into one, so a quick burst may give fewer
        // releases than were sent.
        while (::read(signalPipe[0], &byte, 1) > 0) {
            if (byte == static_cast<char>(SIGUSR1))
                onRelease();
            else
                quit = true;
        }
        // Acted on only after the pipe is empty, so releases queued along with a SIGTERM or SIGINT
        // are still carried out first.
        if (quit)
            app.exit(0);
    });
    return true;
}

// Under --hold, "release" lines on standard input let held answers go. At end of
// input the watching stops; SIGUSR1 still works.
void watchStandardInput(QCoreApplication &app, const std::function<void()> &onRelease)
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    // Keeps an unfinished line from one activation to the next. It is shared because a non-mutable
    // lambda cannot change a captured QByteArray, and the last copy of the lambda frees it.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier, buffer, onRelease] {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // At end of input the descriptor stays readable, so an enabled notifier would fire
            // without pause and keep the processor busy. EINTR and EAGAIN only mean that there is
            // nothing to read this time, so watching goes on.
            if (n == 0 || (errno != EINTR && errno != EAGAIN))
                notifier->setEnabled(false);
            return;
        }
        buffer->append(chunk, n);
        qsizetype newline;
        // A read may end anywhere in a line or bring several at once. For example "rel" followed
        // by "ease\nrelease\n" gives nothing on the first read and two releases on the second.
        while ((newline = buffer->indexOf('\n')) >= 0) {
            // Trimming also removes a carriage return, so lines ending in CR LF work too.
            const QByteArray command = buffer->left(newline).trimmed();
            buffer->remove(0, newline + 1);
            if (command == "release")
                onRelease();
            else if (!command.isEmpty())
                std::fprintf(stderr, "kt-sensor-sim: unknown command '%s' (only 'release')\n",
                             command.constData());
        }
    });
}

// "FF 00", "ff00", "FF:00" and "ff,00" all mean the same two bytes.
std::optional<QByteArray> parseHexBytes(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("[\\s:,]")));
    // QByteArray::fromHex() skips characters that are not hex digits and accepts an odd number of
    // digits, so a typing mistake would quietly become other bytes. Both are refused here first,
    // as is text with nothing left once the separators are gone.
    if (text.isEmpty() || text.size() % 2 != 0 ||
        !QRegularExpression(QStringLiteral("^[0-9A-Fa-f]+$")).match(text).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

// Being [[noreturn]], it lets callers dereference an optional straight after the check that calls
// it. It leaves through std::exit(), so destructors of the caller's local objects do not run;
// main() calls it only before the simulator is created.
[[noreturn]] void failUsage(const QString &message)
{
    std::fprintf(stderr, "kt-sensor-sim: %s\n", qPrintable(message));
    std::fprintf(stderr, "Try 'kt-sensor-sim --help'.\n");
    std::exit(1);
}

// Without --sensor the line has the one sensor that --address and --reg describe.
QList<sim::SensorModel> sensorsOnTheLine(const sim::SensorModel &base, const QStringList &specs)
{
    // The first bad specification ends the program, so a returned list is complete, in
    // command-line order and never empty.
    QList<sim::SensorModel> sensors;
    for (const QString &spec : specs) {
        QString problem;
        const auto sensor = sim::parseSensorOption(spec, base, &problem);
        if (!sensor)
            failUsage(QStringLiteral("--sensor %1: %2").arg(spec, problem));
        sensors.append(*sensor);
    }
    // The base model joins the line as a sensor only here; once there is a --sensor it serves
    // purely as the starting point for the others.
    if (sensors.isEmpty())
        sensors.append(base);
    return sensors;
}

// The comparison is exact and case-sensitive, and an unknown name gives nullopt, which main()
// turns into a usage error. A new mode needs an entry in this table as well as in the option's
// help text.
std::optional<sim::WrongRate> wrongRateNamed(const QString &name)
{
    static const QList<QPair<QString, sim::WrongRate>> names = {
        {QStringLiteral("silent"), sim::WrongRate::Silent},
        {QStringLiteral("noise"), sim::WrongRate::Noise},
    };
    for (const auto &[known, rate] : names) {
        if (name == known)
            return rate;
    }
    return std::nullopt;
}

} // namespace

// Printed by --help and decoded with fromLatin1(), so characters outside Latin-1 would come out
// wrong. It also documents the stdout format, so a change to the event lines or to the order of
// faults has to be made here too.
const char *const Description =
    "Simulated KT7416R/KT9531R soil moisture and temperature sensor (Modbus RTU).\n"
    "\n"
    "Holding registers: 0 moisture (0.01 %), 1 temperature (0.01 degC, signed),\n"
    "2..7 parameter rows, 8 PT100 resistance (0.01 ohm), 9 voltage (0.01 V),\n"
    "12 range coefficient. Function 6 writes 0x0A00 + 2*row (row 0..5, 10) into\n"
    "the parameter rows and 0x0B00 changes the bus address (1..247). Reads sent\n"
    "to address 250 are answered whatever the sensor's own address.\n"
    "\n"
    "Several sensors: each --sensor ADDR[:R=V,...] puts one more sensor on the\n"
    "line with its own registers (--reg gives the values they all start from;\n"
    "R and V decimal or 0x hex); bad-crc among them (7:bad-crc, 7:0=5,bad-crc)\n"
    "spoils that sensor's CRC, and an address with no sensor stays silent.\n"
    "Without --sensor there is one sensor at --address. Every request reaches\n"
    "every sensor and each answers as it would alone. When more than one\n"
    "answers (a read through 250, or two sensors at one address) the answers\n"
    "collide: the line carries them ANDed byte by byte (past the end of a\n"
    "shorter one it counts as FF), with the last byte inverted should that give\n"
    "a valid CRC, so a collision never passes as an answer. An address change\n"
    "(0x0B00) moves only the sensor addressed.\n"
    "\n"
    "Baud rate on a pty pair: a pseudo-terminal carries no rate from one end to\n"
    "the other. With --peer naming the tool's end of the pair, the simulator\n"
    "opens that end too (it never reads from it) and, whenever a request\n"
    "arrives, asks it for the input and output speeds the tool set (TCGETS2,\n"
    "so 14400 is seen as well). Unless both are --baud the request goes\n"
    "unheard: no answer, or with --wrong-baud noise 3 to 12 random bytes that\n"
    "never form a valid frame (repeatable through --seed), sent at once:\n"
    "faults, --hold and --delay-ms are for answers only.\n"
    "\n"
    "--echo: every byte that arrives goes straight back, as from an RS-485\n"
    "adapter with local echo, ahead of any answer; faults, --hold, --delay-ms\n"
    "and a wrong rate leave it alone. A function-6 answer is itself a copy of\n"
    "the request, so the line then carries the request twice.\n"
    "\n"
    "--wire: the pty paced like the line at --baud. A character counts 11 bits\n"
    "(1.146 ms at 9600). An answer starts once the request would have crossed\n"
    "the wire (one character per byte from the moment its first byte arrived)\n"
    "and the sensor has turned round (3.5 characters; 1.75 ms above 19200),\n"
    "and never before the answer ahead of it is through; its bytes are then\n"
    "handed over one by one, each one character after the one before, as its\n"
    "last bit would arrive. --delay-ms and --split add their waits to that;\n"
    "echo and noise are not paced.\n"
    "\n"
    "--hold: each answer is made (faults included) and held. A line \"release\"\n"
    "on standard input, or SIGUSR1, lets the oldest held answer go; --delay-ms\n"
    "and --split then apply. Release after the hold line: a release with\n"
    "nothing held is refused on stderr. Dropped answers are never held.\n"
    "\n"
    "stdout, one line per event:\n"
    "  ready <device>      listening on the line\n"
    "  echo <hex bytes>    bytes sent straight back as they arrived (--echo)\n"
    "  rx <hex bytes>      a request with a valid CRC (whoever it is addressed to)\n"
    "  skip <hex bytes>    bytes thrown away while looking for a valid request\n"
    "  unheard <rate>      the tool's end was at <rate> baud, not --baud\n"
    "                      (<input>/<output> when they differ); nobody answers\n"
    "  noise <hex bytes>   sent for an unheard request (--wrong-baud noise)\n"
    "  address <n>         a sensor's bus address has just changed to n\n"
    "  collide <n> <n>...  sensors at these addresses answered at once; what\n"
    "                      the line carries follows as tx, drop or hold\n"
    "  hold <hex bytes>    an answer made and held (--hold)\n"
    "  release <hex bytes> a held answer let go; its tx line follows\n"
    "  tx <hex bytes>      an answer, as it goes onto the line (faults included);\n"
    "                      with --timestamps written once its last byte is drained,\n"
    "                      as tx <hex bytes> @<CLOCK_MONOTONIC nanoseconds>\n"
    "  drop <hex bytes>    an answer withheld by --drop/--drop-share";

// Checks the whole command line before any device is opened, then builds the simulator, hooks up
// signals and standard input, and starts the line last. Exit codes are 0 after SIGTERM or SIGINT,
// 1 for a usage or startup error and 2 when the line is lost while running.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kt-sensor-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(Description));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("device"),
                                 QStringLiteral("Serial device or pty to listen on, e.g. /tmp/x/a."));

    // The default goes through the same parsing and range check as a typed value. Because value()
    // therefore returns text in either case, code that must know whether the user gave the option
    // has to ask isSet().
    const QCommandLineOption addressOption(QStringLiteral("address"),
                                           QStringLiteral("Bus address 1..247 (default 1)."),
                                           QStringLiteral("N"), QStringLiteral("1"));
    // Repeatable options are read with values(), which returns all of them in order; value() would
    // return just the last one.
    const QCommandLineOption regOption(
        QStringLiteral("reg"),
        QStringLiteral("Initial register value, e.g. 1=-250 or 0x08=10850. Repeatable."),
        QStringLiteral("R=V"));
    const QCommandLineOption sensorOption(
        QStringLiteral("sensor"),
        QStringLiteral("A sensor at ADDR on the line, e.g. 3, 0x10:0=4321,1=-250 or 7:bad-crc. "
                       "Repeatable; not with --address."),
        QStringLiteral("ADDR[:R=V|bad-crc,...]"));
    const QCommandLineOption driftOption(QStringLiteral("drift"),
                                         QStringLiteral("Let moisture and temperature drift slowly."));
    const QCommandLineOption delayOption(QStringLiteral("delay-ms"),
                                         QStringLiteral("Wait this long before each answer."),
                                         QStringLiteral("MS"), QStringLiteral("0"));
    // Has no default on purpose: the option being absent is what leaves dropEvery at 0, its off
    // value. The same pattern serves --drop-share, --truncate, --stray and --split.
    const QCommandLineOption dropOption(
        QStringLiteral("drop"),
        QStringLiteral("Do not send the Nth, 2Nth, 3Nth ... answer (exceptions included; 1 = never answer)."),
        QStringLiteral("N"));
    const QCommandLineOption dropShareOption(
        QStringLiteral("drop-share"), QStringLiteral("Do not send a random share P (0..1) of answers."),
        QStringLiteral("P"));
    const QCommandLineOption seedOption(
        QStringLiteral("seed"), QStringLiteral("Random seed for --drop-share and the noise (default 1)."),
        QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption truncateOption(QStringLiteral("truncate"),
                                            QStringLiteral("Send only the first N bytes of each answer."),
                                            QStringLiteral("N"));
    const QCommandLineOption badCrcOption(QStringLiteral("bad-crc"),
                                          QStringLiteral("Send every answer with a wrong CRC."));
    const QCommandLineOption strayOption(
        QStringLiteral("stray"), QStringLiteral("Send these bytes before each answer, e.g. \"FF 00\"."),
        QStringLiteral("HEX"));
    const QCommandLineOption splitOption(
        QStringLiteral("split"),
        QStringLiteral("Send each answer in pieces of N bytes with MS milliseconds between them."),
        QStringLiteral("N:MS"));
    const QCommandLineOption baudOption(
        QStringLiteral("baud"),
        QStringLiteral("Baud rate, 8N1 (default 9600). A pty ignores it; with --peer the tool's end "
                       "must be set to it."),
        QStringLiteral("N"), QStringLiteral("9600"));
    const QCommandLineOption peerOption(
        QStringLiteral("peer"),
        QStringLiteral("The tool's end of the pty pair, e.g. /tmp/x/b: answer only when the tool set it "
                       "to --baud."),
        QStringLiteral("PATH"));
    // The default is a valid mode name, so the lookup further down succeeds when the option is
    // absent.
    const QCommandLineOption wrongBaudOption(
        QStringLiteral("wrong-baud"),
        QStringLiteral("What an unheard request gets with --peer: silent (default) or noise."),
        QStringLiteral("MODE"), QStringLiteral("silent"));
    const QCommandLineOption echoOption(QStringLiteral("echo"),
                                        QStringLiteral("Send every arriving byte straight back first."));
    const QCommandLineOption holdOption(
        QStringLiteral("hold"),
        QStringLiteral("Hold each answer until a \"release\" line on stdin or SIGUSR1."));
    const QCommandLineOption timestampsOption(
        QStringLiteral("timestamps"),
        QStringLiteral(
            "Drain each answer (tcdrain) and end its tx line with the CLOCK_MONOTONIC time in ns."));
    const QCommandLineOption wireOption(
        QStringLiteral("wire"),
        QStringLiteral("Pace answers like the line at --baud: the request's wire time and a 3.5-character "
                       "turnaround first, then one character time per byte."));
    // An option missing from this list would be rejected by process() as unknown, even though its
    // object exists above.
    parser.addOptions({addressOption, regOption, sensorOption, driftOption, delayOption, dropOption,
                       dropShareOption, seedOption, truncateOption, badCrcOption, strayOption, splitOption,
                       baudOption, peerOption, wrongBaudOption, echoOption, holdOption, timestampsOption,
                       wireOption});
    // Handles --help and unknown options by itself and exits the program in those cases, so the
    // code below sees only options that were registered.
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        failUsage(QStringLiteral("expected exactly one device path"));
    const QString device = positional.first();

    sim::SensorModel model;
    const auto address =
        sim::parseInRange(parser.value(addressOption), sim::SensorModel::MinAddress, sim::SensorModel::MaxAddress);
    if (!address)
        failUsage(QStringLiteral("--address must be 1..247"));
    model.setAddress(static_cast<quint8>(*address));

    // All assignments go into the same model, one after another. An empty problem text means that
    // the assignment was accepted.
    for (const QString &assignment : parser.values(regOption)) {
        const QString problem = sim::applyRegisterAssignment(assignment, model);
        if (!problem.isEmpty())
            failUsage(QStringLiteral("--reg: ") + problem);
    }
    // Has to come before sensorsOnTheLine(), which takes this model as the base for the sensors;
    // drift switched on afterwards would not reach the list it returns.
    if (parser.isSet(driftOption))
        model.startDrift();

    // Tests isSet() and not the value, since --address has the value 1 even when nobody typed it.
    if (parser.isSet(sensorOption) && parser.isSet(addressOption))
        failUsage(QStringLiteral("--address and --sensor exclude each other; give the address in --sensor"));
    const QList<sim::SensorModel> sensors = sensorsOnTheLine(model, parser.values(sensorOption));

    sim::FaultPlan faults;
    // The limit is ten minutes, which also keeps the cast to int below free of overflow.
    const auto delay = sim::parseInRange(parser.value(delayOption), 0, 600000);
    if (!delay)
        failUsage(QStringLiteral("--delay-ms must be 0..600000"));
    faults.delayMs = static_cast<int>(*delay);
    if (parser.isSet(dropOption)) {
        const auto every = sim::parseInRange(parser.value(dropOption), 1, 1000000);
        if (!every)
            failUsage(QStringLiteral("--drop must be a whole number >= 1"));
        faults.dropEvery = static_cast<int>(*every);
    }
    if (parser.isSet(dropShareOption)) {
        bool ok = false;
        const double share = parser.value(dropShareOption).toDouble(&ok);
        if (!ok || share < 0.0 || share > 1.0)
            failUsage(QStringLiteral("--drop-share must be between 0 and 1"));
        faults.dropShare = share;
    }
    // The upper limit is the largest quint32, so the cast below loses nothing.
    const auto seed = sim::parseInRange(parser.value(seedOption), 0, 0xFFFFFFFFLL);
    if (!seed)
        failUsage(QStringLiteral("--seed must be 0..4294967295"));
    faults.seed = static_cast<quint32>(*seed);
    if (parser.isSet(truncateOption)) {
        const auto keep = sim::parseInRange(parser.value(truncateOption), 1, 1000);
        if (!keep)
            failUsage(QStringLiteral("--truncate must be a whole number >= 1"));
        faults.truncateTo = static_cast<int>(*keep);
    }
    faults.badCrc = parser.isSet(badCrcOption);
    // parseHexBytes() refuses empty text, so an option given without any bytes is an error and not
    // a silent way of switching stray bytes off.
    if (parser.isSet(strayOption)) {
        const auto stray = parseHexBytes(parser.value(strayOption));
        if (!stray)
            failUsage(QStringLiteral("--stray expects hex bytes, e.g. \"FF 00\""));
        faults.stray = *stray;
    }
    if (parser.isSet(splitOption)) {
        const QStringList parts = parser.value(splitOption).split(QLatin1Char(':'));
        // The count is tested before parts.at(1) is touched, because at() must not be called out
        // of range. "3:20" gives pieces of 3 bytes with 20 ms between them; "3" and "3:20:5" leave
        // both optionals empty and end in the usage error.
        const auto size = parts.size() == 2 ? sim::parseInRange(parts.at(0), 1, 1000) : std::nullopt;
        const auto pause = parts.size() == 2 ? sim::parseInRange(parts.at(1), 0, 600000) : std::nullopt;
        if (!size || !pause)
            failUsage(QStringLiteral("--split expects N:MS, e.g. 3:20"));
        faults.splitSize = static_cast<int>(*size);
        faults.splitPauseMs = static_cast<int>(*pause);
    }
    // This one rate is used three times: to open the line, to compare with the rate set at the
    // tool's end, and to time characters under --wire.
    const auto baud = sim::parseNumber(parser.value(baudOption));
    if (!baud || !sim::SerialLine::isSupportedBaud(static_cast<int>(*baud)))
        failUsage(QStringLiteral("--baud must be one of 1200 2400 4800 9600 14400 19200 38400 57600 115200"));

    sim::PeerCheck peerCheck;
    peerCheck.path = parser.value(peerOption);
    peerCheck.baud = static_cast<int>(*baud);
    // The same seed as for the random drops, so a single --seed makes both the drops and the noise
    // repeatable.
    peerCheck.seed = faults.seed;
    const auto wrongRate = wrongRateNamed(parser.value(wrongBaudOption));
    if (!wrongRate)
        failUsage(QStringLiteral("--wrong-baud must be silent or noise"));
    peerCheck.wrongRate = *wrongRate;
    // isSet() is needed here because the mode has a default; checking the value would reject each
    // run without --peer.
    if (parser.isSet(wrongBaudOption) && peerCheck.path.isEmpty())
        failUsage(QStringLiteral("--wrong-baud needs --peer: without it the tool's rate is unknown"));

    // Created only once all options have passed, and fully configured before start(), so the first
    // request already meets the final settings.
    sim::Simulator simulator(sim::SensorBus(sensors), faults);
    simulator.setTimestamps(parser.isSet(timestampsOption));
    simulator.setEcho(parser.isSet(echoOption));
    simulator.setPeerCheck(peerCheck);
    // 0 stands for no pacing; any other value is the rate from which character times are worked
    // out.
    simulator.setWirePacing(parser.isSet(wireOption) ? static_cast<int>(*baud) : 0);
    const bool hold = parser.isSet(holdOption);
    simulator.setHold(hold);
    // Holds a reference to simulator, so it may be called only while that object lives. Its
    // callers are the two notifiers, which fire from the event loop, and that loop has ended
    // before simulator is destroyed.
    const std::function<void()> release = [&simulator] { simulator.release(); };
    // Done before start(), so a signal that arrives while the line is being opened is not lost:
    // its byte waits in the pipe until app.exec() runs. Without --hold an empty function is passed
    // and SIGUSR1 is left alone.
    if (!installSignalHandlers(app, hold ? release : std::function<void()>())) {
        std::perror("kt-sensor-sim: signal setup");
        return 1;
    }
    // Standard input is read only under --hold; otherwise it is left untouched for whoever shares
    // it.
    if (hold)
        watchStandardInput(app, release);

    int exitCode = 0;
    // Connected before start(), so no loss reported from then on is missed. The lambda captures
    // locals by reference, which works because main() stays on the stack while the loop runs.
    QObject::connect(&simulator, &sim::Simulator::lineLost, &app, [&](const QString &reason) {
        std::fprintf(stderr, "kt-sensor-sim: line lost (%s), exiting\n", qPrintable(reason));
        exitCode = 2;
        app.exit(2);
    });

    QString error;
    // A failed start returns before the event loop is entered, so stop() is not called on this
    // path.
    if (!simulator.start(device, static_cast<int>(*baud), &error)) {
        std::fprintf(stderr, "kt-sensor-sim: %s\n", qPrintable(error));
        return 1;
    }
    const int result = app.exec();
    simulator.stop();
    // A lost line and a SIGTERM handled close together may both call exit(), and the later call
    // sets the result. The separate exitCode keeps 2 as the outcome in either order.
    return exitCode != 0 ? exitCode : result;
}
