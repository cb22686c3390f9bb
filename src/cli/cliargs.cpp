/*
 * Turns the argument list of one call into a Parsed: a checked Invocation, a help text, the
 * version action or a usage error. Two tables, one of commands and one of options with a mask of
 * the commands they apply to, drive both the parsing and the help pages. Negative numbers are
 * first moved out of the option parser's way; then come version and help, the command, its options
 * and its word count, and last the values. The value checks share one Checker, which keeps the
 * first fault while later checks run on with fallback values. The common options are checked
 * before the command's own, because the latter read the address, start and format set there.
 */
#include "cliargs.h"

#include "apphome.h"
#include "busaddress.h"
#include "commsettings.h"
#include "logconfig.h"
#include "networkaddress.h"
#include "numbers.h"
#include "portmap.h"
#include "registervalues.h"

#include <QCommandLineParser>
#include <QHash>
#include <QRegularExpression>

#include <array>
#include <cstring>
#include <limits>

namespace cli {
namespace {

using CommandMask = unsigned;
// Gives a command its own bit, so that a set of commands fits in one integer: the enum value 3
// becomes 8. The enum values must stay below the number of bits in an unsigned.
constexpr CommandMask bit(Command command)
{
    return 1u << unsigned(command);
}
// Has all bits set, not just those of the commands in the table. optionsHelp compares masks with
// it for equality, so an option that listed the ten commands one by one would be accepted
// everywhere but shown as a command's own option.
constexpr CommandMask Every = ~CommandMask(0);

// A row of the command table. The name is matched exactly, case included, and the synopsis serves
// both as the help page's usage line and as the message for a wrong number of words.
struct CommandSpec
{
    Command command;
    const char *name;
    const char *synopsis;
    // The count must match exactly, so a word too many is refused like a missing one: 'set' needs
    // 2, its NAME and VALUE.
    int words; // how many words follow the command's name
    const char *summary;
    // Printed as it stands under the usage line, so it must bring its own line breaks and end with
    // one.
    const char *details;
};

// The row count is written by hand. With fewer rows than it says, the array would end in rows
// whose pointers are null, and the loops over the table would take them for commands. The order
// here is the order in the program's help.
const std::array<CommandSpec, 10> Commands{{
    {Command::Read, "read", "read [--count N] [--interval MS]", 0, "poll moisture and temperature",
     "Reads registers 0 and 1 at --address and shows moisture in percent and temperature in degrees\n"
     "Celsius as the window's value boxes do (a temperature word above 30000 is negative).\n"
     "--count 0 polls until Ctrl-C or SIGTERM: the poll in flight is finished (its answer waited\n"
     "for half a second at most), its row written and the output flushed, and the exit status is 0.\n"
     "csv columns: time,address,moisture_percent,temperature_c\n"},
    {Command::Address, "address", "address", 0, "read the sensor's address through 250",
     "Sends the read addressed to 250, which the sensor answers whatever its own address, and prints\n"
     "the address it answered from. Connect one sensor at a time: several answers collide.\n"
     "csv columns: time,address\n"},
    {Command::SetAddress, "set-address", "set-address NEW [--from OLD]", 1, "change the bus address",
     "Writes NEW (1-35, the range the window allows) into the address register 0x0B00 of the sensor\n"
     "at OLD, then reads register 0 at NEW. Succeeds only when the sensor answers at NEW.\n"
     "csv columns: time,old_address,address\n"},
    {Command::Get, "get", "get NAME", 1, "read one parameter",
     "Reads the parameter's register (--start plus its offset) and shows it as the window's row does.\n"
     "csv columns: time,address,parameter,value,register_value\n"},
    {Command::Set, "set", "set NAME VALUE", 2, "write one parameter",
     "Writes VALUE as the window's row does: a number from -65535 to 65535, times 10000 for\n"
     "moisture-scale, a negative value as its 16-bit two's complement, rounded half to even; the\n"
     "result must fit 0-65535. The ranges below are the sensor's documented ones and are not enforced,\n"
     "as the window does not enforce them. A negative VALUE needs no quoting: set moisture-offset -1.\n"
     "csv columns: time,address,parameter,value,register_value\n"},
    {Command::Calibrate, "calibrate", "calibrate --rl OHMS --rb OHMS --rh OHMS --ra OHMS [--write]", 0,
     "two-point PT100 calibration: compute LA and OF",
     "RL and RH are the element's true resistances at the low and the high point (ice water and 60\n"
     "degrees, measured with a multimeter); RB and RA are what the sensor reports at those points\n"
     "('kt-sensor get resistance'). Computes the slope LA and the offset OF exactly as the window's\n"
     "calculation does; with --write writes both and reads them back.\n"
     "csv columns: time,address,slope_la,offset_of,written\n"},
    {Command::Scan, "scan", "scan [--bauds LIST] [--addresses RANGE]", 0, "find sensors on the line",
     "Step one: the read through 250 at each rate of --bauds, listening for the whole timeout; each\n"
     "rate where a sensor answered is listed with the address it gave, and answers of several sensors\n"
     "at once are reported as a collision. Step two, when --addresses is given: register 0 is read at\n"
     "each address of RANGE, at --baud when given, else at the one rate step one found.\n"
     "Behind the network the rate is the device server's or the gateway's: over tcp:// step one\n"
     "listens once; through a modbus-tcp:// gateway, which answers for the unit asked whatever the\n"
     "sensor's own address, step one is left out and step two reads RANGE (default 1-247).\n"
     "csv columns: time,step,baud,address,result\n"},
    {Command::Log, "log", "log (--config FILE | --addresses LIST [--interval MS])", 0,
     "poll a field of sensors on one or more buses and log them",
     "Polls every sensor on each bus in turn, once per interval (0: back to back), and writes a row\n"
     "per poll. With --config the TOML file names the buses, their sensors and the outputs (CSV,\n"
     "JSON Lines and the others 'man kt-sensor' describes); without it --port, --baud, --timeout,\n"
     "--retries and --addresses make one bus, and the rows go where --format (csv, the default,\n"
     "or json) and --output say.\n"
     "Between an answer (or a timeout) and the next request the line stays silent for at least\n"
     "3.5 character times. A sensor that fails three times in a row is polled again only after a\n"
     "wait that doubles up to a minute; its return is reported. A bus whose port is missing is\n"
     "tried again every 5 seconds while the others go on; a connection that drops is made again\n"
     "after 5 seconds, then after a wait that doubles up to a minute while it keeps dropping.\n"
     "Signals: SIGTERM or Ctrl-C finish the poll in flight (waiting half a second at most for its\n"
     "answer), flush every output and exit 0; SIGHUP\n"
     "reads --config again and goes on with it when it is sound (else the old one is kept);\n"
     "SIGUSR1 writes each sensor's counts to standard error, as -v does every 5 minutes (-v\n"
     "traces no frames here: a logger runs for a season).\n"
     "A bad configuration exits 2 before anything is sent, naming the file, the line and the fault.\n"
     "csv columns: time,bus,address,name,moisture_percent,temperature_c,outcome\n"},
    {Command::Doctor, "doctor", "doctor [--format text|json]", 0, "check the serial adapter at --port",
     "Checks the port and its adapter, each check with its result and, when it fails, the fix:\n"
     "  device       the device is there\n"
     "  stable-name  its /dev/serial/by-id/ name; a ttyUSBn name may change on the next boot\n"
     "  permission   it opens for reading and writing; if not, the group to join and how\n"
     "  holders      no other program has it open (ModemManager and brltty named, with the fix)\n"
     "  latency      the USB driver's latency_timer, and whether asking for low latency took effect\n"
     "  echo         whether the adapter sends back what it writes: a read addressed to 248, which\n"
     "               Modbus reserves, so that no sensor answers it; not sent while another program\n"
     "               holds the port\n"
     "  framing      the rate (--baud) and 8N1 without flow control, as the port took them\n"
     "A check that does not apply (a pseudo-terminal has no latency timer) is info, not a failure.\n"
     "--format json writes one object: port, baud, passed and the checks with id, title, result\n"
     "(pass, fail or info), detail and fix. Exit status 0 when no check failed, 1 when one did.\n"},
    {Command::Listen, "listen", "listen [--pcap FILE]", 0, "watch a bus another master polls, never sending",
     "Opens --port for reading only and never writes a byte, so that it can watch a bus whose own\n"
     "master (a logger, a PLC) polls the sensors. Cuts frames by the length each function implies\n"
     "and their CRC (the silence of 3.5 character times at --baud only as a further boundary, since\n"
     "USB adapters deliver in lumps), pairs each request with the answer that follows and judges\n"
     "the pair as the other commands do: an answer later than --timeout after its request is late.\n"
     "Writes a row per request (and per frame nobody asked for), with the answer, the outcome,\n"
     "the response time and the moisture and temperature it carried.\n"
     "SIGUSR1 writes each address's requests, answers, outcomes, response times and last values to\n"
     "standard error, as the end does; SIGTERM or Ctrl-C end it with exit status 0.\n"
     "--pcap writes every frame to FILE as a pcap capture (link type 147, DLT_USER0) for Wireshark;\n"
     "-v traces each frame as it was cut (request, answer or broken) on standard error.\n"
     "csv columns: time,address,request,answer,outcome,response_ms,moisture_percent,temperature_c,meaning\n"},
}};

// A row of the option table. The name has no dashes: optionLeft adds them, and the parser is given
// the bare name.
struct OptionSpec
{
    const char *name;
    const char *valueName; // nullptr: a switch
    // Used twice: parseArguments refuses an option whose mask lacks the command's bit, and
    // optionsHelp uses the mask to choose the help section that lists the option.
    CommandMask commands;
    const char *help;
};

// The row count must match here too, since a left-over row would hand a null name to strlen and
// strcmp. Ranges and defaults in the help texts are copies of the numbers in the check functions
// below, so a change belongs in both: the 20-60000 of timeout, for one, stands again in
// checkCommon.
const std::array<OptionSpec, 24> Options{{
    {"port", "PORT", Every,
     "serial device path, or COMn mapped through ports/comN in the tool's home\n"
     "as the window maps it (default: the port comm.set names); or a bus behind\n"
     "the network: tcp://HOST:PORT (RTU over TCP, a serial device server) or\n"
     "modbus-tcp://HOST[:PORT] (a Modbus TCP gateway, port 502 by default)"},
    {"baud", "RATE", Every,
     "baud rate, 8N1, 50-4000000 (default: comm.set's rate, else 9600); behind\n"
     "the network the device server or gateway sets the line's rate, and RATE\n"
     "only times the silences between requests"},
    {"address", "N", Every, "sensor address, 1-250 (default 1)"},
    {"timeout", "MS", Every, "answer timeout in milliseconds, 20-60000 (default 1000)"},
    {"retries", "N", Every, "send again up to N times, 0-100, while no usable answer came (default 0)"},
    {"v", nullptr, Every, "every frame in hex with a timestamp and its outcome, on standard error"},
    {"format", "FORMAT", Every, "results as text, csv or json (one object per line); default text"},
    {"output", "FILE", Every, "append results to FILE, flushed per row, instead of standard output"},
    {"help", nullptr, Every, "this help; after a command, the command's help"},
    {"version", nullptr, Every, "the program's version"},
    {"count", "N", bit(Command::Read), "number of polls, 0 for no end (default 1)"},
    {"interval", "MS", bit(Command::Read) | bit(Command::Log),
     "from one poll (log: one sweep) to the next, 0-86400000 ms (default 1000)"},
    {"from", "OLD", bit(Command::SetAddress), "the sensor's present address, 1-255 (default: --address)"},
    {"start", "N", bit(Command::Get) | bit(Command::Calibrate),
     "start address the parameter registers are counted from, 0-255 (default 0)"},
    {"rl", "OHMS", bit(Command::Calibrate), "true resistance at the low point"},
    {"rb", "OHMS", bit(Command::Calibrate), "resistance the sensor reports at the low point"},
    {"rh", "OHMS", bit(Command::Calibrate), "true resistance at the high point"},
    {"ra", "OHMS", bit(Command::Calibrate), "resistance the sensor reports at the high point"},
    {"write", nullptr, bit(Command::Calibrate), "write LA and OF to the sensor and read them back"},
    {"bauds", "LIST", bit(Command::Scan), "rates to try, comma-separated (default 4800,9600,14400,19200)"},
    {"addresses", "RANGE", bit(Command::Scan) | bit(Command::Log),
     "scan: addresses for step two, FIRST-LAST within 1-247;\nlog: the sensors to poll, e.g. 1-12,15"},
    {"config", "FILE", bit(Command::Log), "the logger's TOML configuration: buses, sensors, outputs"},
    {"check", nullptr, bit(Command::Log),
     "check --config FILE and its outputs' settings, then exit (0 sound, 2 not);\nno port or output is opened"},
    {"pcap", "FILE", bit(Command::Listen), "also write every frame heard to FILE, a pcap capture"},
}};

const char *const ExitStatuses = "Exit status:\n"
                                 "  0  success\n"
                                 "  1  the sensor did not answer right (the message names the outcome and what to check)\n"
                                 "  2  usage error (which option, which value, the valid range); nothing was sent\n"
                                 "  3  the port cannot be opened (not found, busy, or permission denied), or\n"
                                 "     the network address does not take the connection\n";

// Builds the left column of an option's help: "port" with "PORT" gives '--port PORT', while the
// one-letter switch "v" gives '-v'. parseArguments cuts the result at the first space to name an
// option in a message, so the name must stay in front.
QString optionLeft(const OptionSpec &option)
{
    const bool letter = std::strlen(option.name) == 1;
    QString left = (letter ? QStringLiteral("-") : QStringLiteral("--")) + QLatin1String(option.name);
    if (option.valueName)
        left += QLatin1Char(' ') + QLatin1String(option.valueName);
    return left;
}

// Two columns; a help text's further lines are indented under its first.
QString helpLine(const QString &left, const char *help)
{
    // Splitting gives at least one piece even for an empty text, so taking the first one below is
    // sound; the loop then sees just the further lines.
    QStringList lines = QString::fromUtf8(help).split(QLatin1Char('\n'));
    // Two spaces, a column padded to 18 and two more spaces make the 22 by which further lines are
    // indented. A left part longer than 18 is not cut: it pushes its text to the right and out of
    // line.
    QString out = QStringLiteral("  %1  %2\n").arg(left, -18).arg(lines.takeFirst());
    for (const QString &line : lines)
        out += QString(22, QLatin1Char(' ')) + line + QLatin1Char('\n');
    return out;
}

// With common true it lists the options whose mask is exactly Every, with false the others, and in
// both cases only those that share a bit with wanted. For log, --interval has the bits of read and
// log, so it appears among the command's own options.
QString optionsHelp(CommandMask wanted, bool common)
{
    QString out;
    for (const OptionSpec &option : Options)
        if ((option.commands == Every) == common && (option.commands & wanted))
            out += helpLine(optionLeft(option), option.help);
    return out;
}

QString programHelp()
{
    QString out = QStringLiteral("Usage: kt-sensor COMMAND [OPTIONS]\n"
                                 "\n"
                                 "Reads, sets up and calibrates a KT7416R/KT9531R soil moisture and temperature sensor\n"
                                 "over Modbus RTU, as the kt-sensor-tool window does, from a terminal or a script.\n"
                                 "\n"
                                 "Commands:\n");
    for (const CommandSpec &spec : Commands)
        out += helpLine(QLatin1String(spec.name), spec.summary);
    out += QStringLiteral("\nOptions for every command:\n") + optionsHelp(Every, true);
    // This is the same list as the help of 'get' prints; the help of 'set' asks parameterHelp for
    // the other one.
    out += QStringLiteral("\nParameters of get and set:\n") + parameterHelp(true);
    out += QLatin1Char('\n') + QLatin1String(ExitStatuses);
    out += QStringLiteral("\nResults go to standard output, messages to standard error.\n"
                          "'kt-sensor COMMAND --help' shows a command's own options.\n");
    return out;
}

QString commandHelp(const CommandSpec &spec)
{
    QString out = QStringLiteral("Usage: kt-sensor %1 [OPTIONS]\n\n").arg(QLatin1String(spec.synopsis));
    out += QString::fromUtf8(spec.details);
    // Comes back empty for a command such as address, to which no option of its own belongs; the
    // heading is then left out.
    const QString own = optionsHelp(bit(spec.command), false);
    if (!own.isEmpty())
        out += QStringLiteral("\nOptions:\n") + own;
    if (spec.command == Command::Get || spec.command == Command::Set)
        out += QStringLiteral("\nParameters:\n") + parameterHelp(spec.command == Command::Get);
    out += QStringLiteral("\nOptions for every command:\n") + optionsHelp(Every, true);
    out += QLatin1Char('\n') + QLatin1String(ExitStatuses);
    return out;
}

// Looks for an exact name without dashes and returns a pointer into the constant table, which
// stays valid for the whole run. The result is null for an unknown name, for the alias "h", which
// is not in the table, and for a name with its value still attached, as in "baud=9600".
const OptionSpec *findOption(const QString &name)
{
    for (const OptionSpec &option : Options)
        if (name == QLatin1String(option.name))
            return &option;
    return nullptr;
}

// A negative VALUE would read as an option: words that look like negative numbers and are not an
// option's value are moved behind "--", in their order.
QStringList withNegativeNumbersAsWords(const QStringList &arguments)
{
    // Matches a dash followed by a digit, or by a point and a digit: '-1' and '-.5' are numbers,
    // '-v' is not. Only the start is looked at, so '-1x' also becomes a word and is left for the
    // value check to judge.
    static const QRegularExpression negative(QStringLiteral("^-(\\d|\\.\\d)"));
    QStringList options, words;
    // True while the argument just seen was an option that takes its value from the next one. That
    // next argument must stay beside its option, even when it looks like a command word or a
    // negative number.
    bool valueNext = false;
    bool afterDashes = false;
    for (const QString &argument : arguments) {
        // For 'set moisture-offset -1 --address 5' the first three become words; '--address' goes
        // to the options and makes valueNext true, so '5' follows it there. The result is
        // '--address 5 -- set moisture-offset -1'.
        if (afterDashes || (!valueNext && (!argument.startsWith(u'-') || negative.match(argument).hasMatch()))) {
            words << argument;
        } else if (argument == QLatin1String("--")) {
            afterDashes = true;
        } else {
            options << argument;
            const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
            // An argument awaited as a value is not looked up as an option, even if it is spelled
            // like one: after '--output', the text '--port' is a file name and does not claim the
            // argument after it.
            const OptionSpec *option = valueNext ? nullptr : findOption(name);
            // An option written '--baud=9600' already carries its value, so the argument after it
            // is free to be a word.
            valueNext = option && option->valueName && !name.contains(u'=');
            // Skips the reset below, which would forget that a value is awaited.
            continue;
        }
        valueNext = false;
    }
    // The "--" is added whether or not the user typed one. The parser takes everything behind it
    // as plain words, so a leading dash there no longer matters. Options and words each keep their
    // own order.
    return options + QStringList{QStringLiteral("--")} + words;
}

// Reads option values and collects faults during one parse. A failed check does not stop the
// caller: it gets a usable fallback and goes on, and ok() is asked before the result is used. It
// holds a reference to the parser, which must outlive it.
class Checker
{
public:
    explicit Checker(const QCommandLineParser &parser) : m_parser(parser) {}

    // An empty message means no fault, so fail() must be given a text that is not empty.
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // Keeps the first message and drops later ones, which may merely follow from a fallback that
    // the first fault put in place. The order of the checks therefore decides what the user is
    // told.
    void fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
    }

    // Returns the fallback untouched when the option was not given; only a typed value is held
    // against the range. The type of the fallback decides the type of the result.
    template<typename Int>
    Int whole(const char *name, Int fallback, qint64 min, qint64 max, const char *unit = "")
    {
        const QString option = QLatin1String(name);
        if (!m_parser.isSet(option))
            return fallback;
        return wholeText(QStringLiteral("--") + option, m_parser.value(option), fallback, min, max, unit);
    }

    // Checks a text that need not be an option's value, such as a word or one piece of a list.
    // Spaces around the number are dropped; an empty text, '1.5', '0x10' or a number too large for
    // 64 bits fails the conversion.
    template<typename Int>
    Int wholeText(const QString &what, const QString &text, Int fallback, qint64 min, qint64 max,
                  const char *unit = "")
    {
        bool ok = false;
        const qint64 value = text.trimmed().toLongLong(&ok);
        // The range is tested in 64 bits before the value is narrowed, so nothing is cut off as
        // long as min and max themselves fit Int.
        if (ok && value >= min && value <= max)
            return Int(value);
        fail(QStringLiteral("%1: '%2' is not valid; give a whole number from %3 to %4%5")
                 .arg(what, text)
                 .arg(min)
                 .arg(max)
                 .arg(QLatin1String(unit)));
        return fallback;
    }

    // Unlike whole(), this treats a missing option as a fault. It parses the number just to see
    // that it is one and returns the text as typed, so the Invocation carries the user's own
    // digits.
    QString number(const char *name)
    {
        const QString option = QLatin1String(name);
        if (!m_parser.isSet(option)) {
            fail(QStringLiteral("--%1 OHMS is required").arg(option));
            return {};
        }
        const QString text = m_parser.value(option);
        if (!numbers::parse(text))
            fail(QStringLiteral("--%1: '%2' is not a number").arg(option, text));
        return text;
    }

private:
    const QCommandLineParser &m_parser;
    QString m_error;
};

// Fills the part of the Invocation that does not depend on the command, including start, which
// stays 0 for commands that do not take it. The saved settings stand in for a port or rate that
// was not typed.
void checkCommon(const QCommandLineParser &parser, Checker &check, Invocation &run)
{
    const CommSettings saved = readCommSettings(appHomeDir());
    // A port whose map entry names no device is refused here, with the entry's fault: opening the
    // default device in its place would poll a bus nobody asked for.
    QString mapError;
    // A typed port wins, and the saved one is then not looked up at all, so a bad map entry for
    // the saved port does not get in the way. With neither, run.port keeps its initial value and
    // parseArguments decides whether the command can do without.
    if (parser.isSet(QStringLiteral("port"))) {
        const QString typed = parser.value(QStringLiteral("port"));
        const std::optional<QString> device = deviceForPortName(typed, appHomeDir(), &mapError);
        if (device)
            run.port = *device;
        else
            check.fail(QStringLiteral("--port: %1").arg(mapError));
    } else if (saved.port > 0) {
        const std::optional<QString> device = mappedPortDevice(saved.port, appHomeDir(), &mapError);
        if (device)
            run.port = *device;
        else
            check.fail(QStringLiteral("%1 names COM%2: %3")
                           .arg(commSettingsPath(appHomeDir()))
                           .arg(saved.port)
                           .arg(mapError));
    }
    // Kept apart because the next line makes a typed rate and a default look alike, and the help
    // of scan promises a different second step when --baud was given.
    run.baudGiven = parser.isSet(QStringLiteral("baud"));
    // A saved rate of zero or less counts as not set and gives way to 9600.
    run.baud = check.whole("baud", saved.baudRate > 0 ? int(saved.baudRate) : 9600, 50, 4000000);
    run.address = check.whole("address", 1, 1, 250);
    run.start = check.whole("start", 0, 0, 255);
    run.timeoutMs = check.whole("timeout", 1000, 20, 60000, " (milliseconds)");
    run.retries = check.whole("retries", 0, 0, 100);
    run.verbose = parser.isSet(QStringLiteral("v"));
    static const QHash<QString, Format> formats = {
        {QStringLiteral("text"), Format::Text}, {QStringLiteral("csv"), Format::Csv}, {QStringLiteral("json"), Format::Json}};
    // The value is empty when the option was not given, and an empty text is not in the table, so
    // the lookup below yields Text. The same happens for an unknown name, but then the fault is
    // already recorded. Names must match exactly: 'CSV' is refused.
    const QString format = parser.value(QStringLiteral("format"));
    if (parser.isSet(QStringLiteral("format")) && !formats.contains(format))
        check.fail(QStringLiteral("--format: '%1' is not valid; give text, csv or json").arg(format));
    run.format = formats.value(format, Format::Text);
    run.output = parser.value(QStringLiteral("output"));
}

// Leaves run.parameter null when the name is unknown, so a caller must ask check.ok() before using
// it. The names listed in the message depend on the direction: for a write, both messages offer
// the same list, the one without read-only parameters.
void checkParameter(const QString &name, bool forWrite, Checker &check, Invocation &run)
{
    run.parameter = findParameter(name);
    if (!run.parameter)
        check.fail(QStringLiteral("unknown parameter '%1'; give one of %2").arg(name, parameterNames(!forWrite)));
    else if (forWrite && !run.parameter->writable)
        check.fail(QStringLiteral("%1 is read-only; give one of %2").arg(name, parameterNames(false)));
}

// Must run after checkCommon, whose format it adjusts: Text there can mean 'not given' or 'text
// was typed', and only the parser can tell the two apart.
void checkLog(const QCommandLineParser &parser, Checker &check, Invocation &run)
{
    // The rows are for machines: CSV unless JSON Lines is asked for.
    if (!parser.isSet(QStringLiteral("format")))
        run.format = Format::Csv;
    else if (run.format == Format::Text)
        check.fail(QStringLiteral("--format: log writes csv or json"));
    // With --config this stays at 1000, since a typed --interval is refused below.
    run.intervalMs = check.whole("interval", 1000, 0, fieldlog::limits::MaxIntervalMs, " (milliseconds)");
    run.config = parser.value(QStringLiteral("config"));
    run.check = parser.isSet(QStringLiteral("check"));
    if (run.check && run.config.isEmpty())
        check.fail(QStringLiteral("--check needs --config FILE"));
    if (!run.config.isEmpty()) {
        // When several of these are given, the first in this list is the one reported: with both
        // --interval and --baud typed, the message names --baud.
        for (const char *bus : {"port", "baud", "timeout", "retries", "addresses", "interval"})
            if (parser.isSet(QLatin1String(bus)))
                check.fail(QStringLiteral("--%1 does not go with --config: set it in the file's [[bus]] table")
                               .arg(QLatin1String(bus)));
        // The file names the sensors, so --addresses must not be demanded below.
        return;
    }
    if (!parser.isSet(QStringLiteral("addresses"))) {
        check.fail(QStringLiteral("log needs --config FILE, or --addresses LIST with --port"));
        return;
    }
    const QString typed = parser.value(QStringLiteral("addresses"));
    const auto addresses = fieldlog::parseAddressList(typed);
    if (!addresses)
        check.fail(QStringLiteral("--addresses: '%1' is not valid; give addresses within 1-247, each once, e.g. 1-12,15")
                       .arg(typed));
    // After a fault the list is empty, but the recorded error keeps the Invocation from being
    // used.
    run.logAddresses = addresses.value_or(QList<int>{});
}

void checkCommand(const QCommandLineParser &parser, Checker &check, Invocation &run)
{
    switch (run.command) {
    case Command::Read:
        // The fallback is a qint64 on purpose: it makes the template return 64 bits. A plain 1
        // would make the result an int and cut a count above 2147483647.
        run.count = check.whole("count", qint64(1), 0, std::numeric_limits<qint64>::max());
        run.intervalMs = check.whole("interval", 1000, 0, 86400000, " (milliseconds)");
        break;
    case Command::Address:
        break;
    case Command::SetAddress:
        run.newAddress = check.wholeText(QStringLiteral("NEW"), run.arguments.value(0), 0, busaddress::NewFirst,
                                         busaddress::NewLast);
        // Without --from the old address is the one from --address, or 1 when that was not given
        // either.
        run.oldAddress = check.whole("from", run.address, busaddress::OldFirst, busaddress::OldLast);
        break;
    case Command::Get:
    case Command::Set: {
        const bool write = run.command == Command::Set;
        checkParameter(run.arguments.value(0), write, check, run);
        // Leaves before the parameter is used, as the pointer is null for an unknown name. An
        // earlier fault in a common option ends the case here too, which loses nothing because
        // that message would be the one shown.
        if (!check.ok())
            break;
        if (write) {
            // The conversion yields no value when the text is not a number or its register value
            // does not fit. By the help of 'set', moisture-scale is multiplied by 10000, so 7
            // would give 70000 and be refused; target 0 adds that factor to the message.
            const auto value = registers::writeValue(run.parameter->target, run.arguments.value(1));
            if (!value)
                check.fail(QStringLiteral("%1: '%2' is not valid; give a number from -65535 to 65535 whose register "
                                          "value%3 fits 0-65535")
                               .arg(QLatin1String(run.parameter->name), run.arguments.value(1),
                                    run.parameter->target == 0 ? QStringLiteral(" (x 10000)") : QString()));
            run.registerValue = value.value_or(0);
        } else if (run.start + registers::readOffset(run.parameter->target) > 255) {
            // Reached for 'get' alone, since --start does not apply to 'set'. The sum may be 255
            // at most: --start 250 with an offset of 5 passes, with an offset of 6 it makes 256
            // and is refused.
            check.fail(QStringLiteral("--start: %1 puts %2 at register %3, beyond 255")
                           .arg(run.start)
                           .arg(QLatin1String(run.parameter->name))
                           .arg(run.start + registers::readOffset(run.parameter->target)));
        }
        break;
    }
    case Command::Calibrate:
        // These run one after the other even when one fails, so with several missing the first in
        // this order is named.
        run.rl = check.number("rl");
        run.rb = check.number("rb");
        run.rh = check.number("rh");
        run.ra = check.number("ra");
        run.write = parser.isSet(QStringLiteral("write"));
        // Tested with or without --write, so the range of --start is the same for a calculation
        // alone as for a calibration that writes.
        if (run.start + registers::readOffset(5) > 255)
            check.fail(QStringLiteral("--start: %1 puts the slope and offset registers beyond 255").arg(run.start));
        break;
    case Command::Scan: {
        // The default goes through the same checks as a typed list, and its rates are repeated in
        // the option's help text.
        const QString list = parser.isSet(QStringLiteral("bauds")) ? parser.value(QStringLiteral("bauds"))
                                                                    : QStringLiteral("4800,9600,14400,19200");
        // A piece that fails puts a 0 in the list, which goes no further because the fault is
        // recorded. An empty piece, as in '4800,,9600', is such a failure; a rate given twice
        // stays in the list twice.
        for (const QString &rate : list.split(u','))
            run.bauds << check.wholeText(QStringLiteral("--bauds"), rate, 0, 50, 4000000);
        if (parser.isSet(QStringLiteral("addresses"))) {
            // Takes one number or two joined by a dash. At most three digits each means the
            // conversion to int cannot overflow.
            static const QRegularExpression range(QStringLiteral("^(\\d{1,3})(?:-(\\d{1,3}))?$"));
            const QString typed = parser.value(QStringLiteral("addresses"));
            const auto match = range.match(typed);
            const int first = match.captured(1).toInt();
            // A single address is a range of one: '12' becomes 12-12. A text that does not match
            // at all leaves both captures empty and gives 0-0.
            const int last = match.captured(2).isEmpty() ? first : match.captured(2).toInt();
            if (!match.hasMatch() || first < 1 || last > 247 || first > last)
                check.fail(QStringLiteral("--addresses: '%1' is not valid; give FIRST-LAST within 1-247, e.g. 1-247")
                               .arg(typed));
            // Assigned only when the option was given, so that its absence can still be told from
            // a range.
            run.addresses = AddressRange{first, last};
        }
        break;
    }
    case Command::Log:
        checkLog(parser, check, run);
        break;
    case Command::Doctor:
        if (run.format == Format::Csv)
            check.fail(QStringLiteral("--format: doctor writes text or json"));
        break;
    case Command::Listen:
        run.pcap = parser.value(QStringLiteral("pcap"));
        break;
    }
}

// Builds a fresh result, so an Invocation that was already partly filled is not passed along with
// the message.
Parsed usageError(const QString &message)
{
    Parsed parsed;
    parsed.action = Parsed::Action::UsageError;
    parsed.text = message;
    return parsed;
}

} // namespace

// Expects the arguments without the program's name. The steps are ordered so that version and help
// work without a valid command or complete values, though a line the option parser itself rejects
// fails before either.
Parsed parseArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    // The options of all commands are registered, not just those of the one named. A misplaced
    // option is thus recognised, and the mask test below can say that it does not apply instead of
    // calling it unknown. No descriptions are passed, as the help pages come from the tables.
    for (const OptionSpec &option : Options) {
        QStringList names{QLatin1String(option.name)};
        if (std::strcmp(option.name, "help") == 0)
            names << QStringLiteral("h");
        parser.addOption(option.valueName ? QCommandLineOption(names, QString(), QLatin1String(option.valueName))
                                          : QCommandLineOption(names));
    }
    // parse() reports a failure to the caller, where process() would print and end the program
    // itself. It skips the first entry as the program's name, so one is put in front.
    if (!parser.parse(QStringList{QStringLiteral("kt-sensor")} + withNegativeNumbersAsWords(arguments)))
        return usageError(parser.errorText());

    Parsed parsed;
    if (parser.isSet(QStringLiteral("version"))) {
        parsed.action = Parsed::Action::Version;
        return parsed;
    }
    QStringList words = parser.positionalArguments();
    // Takes the command off the list, leaving in words just what must match the command's count.
    const QString name = words.isEmpty() ? QString() : words.takeFirst();
    const CommandSpec *spec = nullptr;
    for (const CommandSpec &candidate : Commands)
        if (name == QLatin1String(candidate.name))
            spec = &candidate;
    // Comes before the tests for a missing or unknown command, so '--help' after an unknown name
    // shows the program's help rather than an error.
    if (parser.isSet(QStringLiteral("help"))) {
        parsed.action = Parsed::Action::Help;
        parsed.text = spec ? commandHelp(*spec) : programHelp();
        return parsed;
    }
    if (name.isEmpty())
        return usageError(QStringLiteral("no command given"));
    if (!spec)
        return usageError(QStringLiteral("unknown command '%1'").arg(name));
    // Goes through the options actually typed. For '--count 5' with 'get', optionLeft gives
    // '--count N', which is cut to '--count' for the message.
    for (const QString &used : parser.optionNames()) {
        const OptionSpec *option = findOption(used);
        if (option && !(option->commands & bit(spec->command)))
            return usageError(QStringLiteral("%1 does not apply to '%2'").arg(optionLeft(*option).section(u' ', 0, 0), name));
    }
    if (words.size() != spec->words)
        return usageError(QStringLiteral("usage: kt-sensor %1").arg(QLatin1String(spec->synopsis)));

    // A reference into the result, so the check functions fill in place what is returned at the
    // end.
    Invocation &run = parsed.invocation;
    run.command = spec->command;
    run.arguments = words;
    Checker check(parser);
    checkCommon(parser, check, run);
    checkCommand(parser, check, run);
    // The calibration alone is arithmetic: only its --write needs the port.
    const bool portInFile = run.command == Command::Log && !run.config.isEmpty();
    // If --port or the saved port failed its lookup, run.port may be empty here as well; this
    // message is then dropped in favour of the earlier one, which names the real cause.
    if (run.port.isEmpty() && !portInFile && (run.command != Command::Calibrate || run.write))
        check.fail(QStringLiteral("--port: no port given, and %1 names none").arg(commSettingsPath(appHomeDir())));
    // A COMn mapped to an address is checked as the address it stands for.
    QString addressError;
    if (looksLikeNetworkAddress(run.port) && !parseNetworkAddress(run.port, &addressError))
        check.fail(QStringLiteral("--port: '%1' is not valid: %2").arg(run.port, addressError));
    // The faults gathered by the checks are acted on here, once, before the Invocation can leave
    // the function.
    if (!check.ok())
        return usageError(check.error());
    return parsed;
}

} // namespace cli
