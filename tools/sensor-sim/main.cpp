// kt-sensor-sim: pretends to be a KT7416R/KT9531R soil sensor on a serial line
// (typically one end of a socat pty pair), so that kt-sensor-tool can be run and
// tested without hardware. See --help for the options and the stdout log format.

#include "answershaper.h"
#include "sensormodel.h"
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
#include <optional>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int signo)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// Signals are turned into bytes on a pipe, so that shutdown runs in the event loop
// and not inside a signal handler.
bool installSignalHandlers(QCoreApplication &app)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0)
        return false;

    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        app.exit(0);
    });
    return true;
}

// Accepts decimal or 0x-prefixed hexadecimal; a leading 0 is not taken as octal.
std::optional<long long> parseNumber(QString text)
{
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('-'))) {
        negative = true;
        text.remove(0, 1);
    }
    bool ok = false;
    long long value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toLongLong(&ok, 16);
    else
        value = text.toLongLong(&ok, 10);
    if (!ok || text.isEmpty())
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<long long> parseInRange(const QString &text, long long min, long long max)
{
    const auto value = parseNumber(text);
    if (!value || *value < min || *value > max)
        return std::nullopt;
    return value;
}

// "FF 00", "ff00", "FF:00" and "ff,00" all mean the same two bytes.
std::optional<QByteArray> parseHexBytes(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("[\\s:,]")));
    if (text.isEmpty() || text.size() % 2 != 0 ||
        !QRegularExpression(QStringLiteral("^[0-9A-Fa-f]+$")).match(text).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

[[noreturn]] void failUsage(const QString &message)
{
    std::fprintf(stderr, "kt-sensor-sim: %s\n", qPrintable(message));
    std::fprintf(stderr, "Try 'kt-sensor-sim --help'.\n");
    std::exit(1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kt-sensor-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated KT7416R/KT9531R soil moisture and temperature sensor (Modbus RTU).\n"
                       "\n"
                       "Holding registers: 0 moisture (0.01 %), 1 temperature (0.01 degC, signed),\n"
                       "2..7 parameter rows, 8 PT100 resistance (0.01 ohm), 9 voltage (0.01 V),\n"
                       "12 range coefficient. Function 6 writes 0x0A00 + 2*row (row 0..5, 10) into\n"
                       "the parameter rows and 0x0B00 changes the bus address (1..247). Reads sent\n"
                       "to address 250 are answered whatever the sensor's own address.\n"
                       "\n"
                       "stdout, one line per event:\n"
                       "  ready <device>     listening on the line\n"
                       "  rx <hex bytes>     a request with a valid CRC (whoever it is addressed to)\n"
                       "  skip <hex bytes>   bytes thrown away while looking for a valid request\n"
                       "  address <n>        the bus address has just changed\n"
                       "  tx <hex bytes>     an answer, as it goes onto the line (faults included);\n"
                       "                     with --timestamps written once its last byte is drained,\n"
                       "                     as tx <hex bytes> @<CLOCK_MONOTONIC nanoseconds>\n"
                       "  drop <hex bytes>   an answer withheld by --drop/--drop-share"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("device"),
                                 QStringLiteral("Serial device or pty to listen on, e.g. /tmp/x/a."));

    const QCommandLineOption addressOption(QStringLiteral("address"),
                                           QStringLiteral("Bus address 1..247 (default 1)."),
                                           QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption regOption(
        QStringLiteral("reg"),
        QStringLiteral("Initial register value, e.g. 1=-250 or 0x08=10850. Repeatable."),
        QStringLiteral("R=V"));
    const QCommandLineOption driftOption(QStringLiteral("drift"),
                                         QStringLiteral("Let moisture and temperature drift slowly."));
    const QCommandLineOption delayOption(QStringLiteral("delay-ms"),
                                         QStringLiteral("Wait this long before each answer."),
                                         QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption dropOption(
        QStringLiteral("drop"),
        QStringLiteral("Do not send the Nth, 2Nth, 3Nth ... answer (exceptions included; 1 = never answer)."),
        QStringLiteral("N"));
    const QCommandLineOption dropShareOption(
        QStringLiteral("drop-share"), QStringLiteral("Do not send a random share P (0..1) of answers."),
        QStringLiteral("P"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Random seed for --drop-share (default 1)."),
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
    const QCommandLineOption baudOption(QStringLiteral("baud"),
                                        QStringLiteral("Baud rate, 8N1 (default 9600; a pty ignores it)."),
                                        QStringLiteral("N"), QStringLiteral("9600"));
    const QCommandLineOption timestampsOption(
        QStringLiteral("timestamps"),
        QStringLiteral(
            "Drain each answer (tcdrain) and end its tx line with the CLOCK_MONOTONIC time in ns."));
    parser.addOptions({addressOption, regOption, driftOption, delayOption, dropOption, dropShareOption,
                       seedOption, truncateOption, badCrcOption, strayOption, splitOption, baudOption,
                       timestampsOption});
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        failUsage(QStringLiteral("expected exactly one device path"));
    const QString device = positional.first();

    sim::SensorModel model;
    const auto address =
        parseInRange(parser.value(addressOption), sim::SensorModel::MinAddress, sim::SensorModel::MaxAddress);
    if (!address)
        failUsage(QStringLiteral("--address must be 1..247"));
    model.setAddress(static_cast<quint8>(*address));

    for (const QString &assignment : parser.values(regOption)) {
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        const auto reg = equals > 0 ? parseNumber(assignment.left(equals)) : std::nullopt;
        const auto value =
            equals > 0 ? parseInRange(assignment.mid(equals + 1), -32768, 65535) : std::nullopt;
        if (!reg || !value)
            failUsage(QStringLiteral("--reg expects R=V with V in -32768..65535, got '%1'").arg(assignment));
        // Negative values are stored as the sensor stores them: 16-bit two's complement.
        if (*reg < 0 || *reg > 0xFFFF ||
            !model.setRegister(static_cast<int>(*reg), static_cast<quint16>(*value)))
            failUsage(QStringLiteral("--reg: the sensor has no register %1").arg(assignment.left(equals)));
    }
    if (parser.isSet(driftOption))
        model.startDrift();

    sim::FaultPlan faults;
    const auto delay = parseInRange(parser.value(delayOption), 0, 600000);
    if (!delay)
        failUsage(QStringLiteral("--delay-ms must be 0..600000"));
    faults.delayMs = static_cast<int>(*delay);
    if (parser.isSet(dropOption)) {
        const auto every = parseInRange(parser.value(dropOption), 1, 1000000);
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
    const auto seed = parseInRange(parser.value(seedOption), 0, 0xFFFFFFFFLL);
    if (!seed)
        failUsage(QStringLiteral("--seed must be 0..4294967295"));
    faults.seed = static_cast<quint32>(*seed);
    if (parser.isSet(truncateOption)) {
        const auto keep = parseInRange(parser.value(truncateOption), 1, 1000);
        if (!keep)
            failUsage(QStringLiteral("--truncate must be a whole number >= 1"));
        faults.truncateTo = static_cast<int>(*keep);
    }
    faults.badCrc = parser.isSet(badCrcOption);
    if (parser.isSet(strayOption)) {
        const auto stray = parseHexBytes(parser.value(strayOption));
        if (!stray)
            failUsage(QStringLiteral("--stray expects hex bytes, e.g. \"FF 00\""));
        faults.stray = *stray;
    }
    if (parser.isSet(splitOption)) {
        const QStringList parts = parser.value(splitOption).split(QLatin1Char(':'));
        const auto size = parts.size() == 2 ? parseInRange(parts.at(0), 1, 1000) : std::nullopt;
        const auto pause = parts.size() == 2 ? parseInRange(parts.at(1), 0, 600000) : std::nullopt;
        if (!size || !pause)
            failUsage(QStringLiteral("--split expects N:MS, e.g. 3:20"));
        faults.splitSize = static_cast<int>(*size);
        faults.splitPauseMs = static_cast<int>(*pause);
    }
    const auto baud = parseNumber(parser.value(baudOption));
    if (!baud || !sim::SerialLine::isSupportedBaud(static_cast<int>(*baud)))
        failUsage(QStringLiteral("--baud must be one of 1200 2400 4800 9600 19200 38400 57600 115200"));

    if (!installSignalHandlers(app)) {
        std::perror("kt-sensor-sim: signal setup");
        return 1;
    }

    sim::Simulator simulator(model, faults);
    simulator.setTimestamps(parser.isSet(timestampsOption));
    int exitCode = 0;
    QObject::connect(&simulator, &sim::Simulator::lineLost, &app, [&](const QString &reason) {
        std::fprintf(stderr, "kt-sensor-sim: line lost (%s), exiting\n", qPrintable(reason));
        exitCode = 2;
        app.exit(2);
    });

    QString error;
    if (!simulator.start(device, static_cast<int>(*baud), &error)) {
        std::fprintf(stderr, "kt-sensor-sim: cannot open %s: %s\n", qPrintable(device), qPrintable(error));
        return 1;
    }
    const int result = app.exec();
    simulator.stop();
    return exitCode != 0 ? exitCode : result;
}
