/*
 * Turns the logger's TOML configuration into a checked LogConfig, or into one ConfigError that
 * gives the file, the line and the reason. readLogConfig() reads the file within a size bound and
 * hands the bytes to parseLogConfig(), which runs a Reader over them. The Reader first scans for
 * characters the TOML library cannot take, then parses, then walks the buses with their sensors,
 * and last the outputs. The first fault ends the walk, so later ones show only after it is mended.
 * Comparing ports across buses can ask the name resolver, and an MQTT password is read from a
 * second file. parseAddressList() stands apart and checks a typed list such as "1,3-5" against the
 * same address limits.
 */
#include "logconfig.h"

#include "networkaddress.h"
#include "portmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <netdb.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

namespace fieldlog {
namespace {

// A string_view carries no closing null, so its length has to go along with the pointer.
QString qstr(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// toml++ counts lines from 1, which leaves 0 free to mean "no line" in ConfigError and in the
// checks below.
int lineOf(const toml::source_region &region)
{
    return int(region.begin.line);
}

// Names go into MQTT topics, Prometheus labels and file rows: letters, digits and a few marks that
// none of them treats specially.
bool plainName(const QString &name)
{
    // The + asks for at least one character, so an empty name fails here too and needs no check of
    // its own.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return pattern.match(name).hasMatch();
}

// Prometheus's rule for a label name, which the other outputs accept as well.
bool labelName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch();
}

// The same device however it was named: a /dev/serial/by-id link and its target are one port. An
// address is one bus whichever framing it is written with: a device server or gateway has one
// serial side per listening port.
QString samePortKey(const QString &path)
{
    // Host names do not depend on case, so "GW" and "gw" on port 502 both give the key "gw:502".
    // Nothing is looked up here; a name and its numeric address still get different keys, and
    // reachesNoOtherBus() is what brings those together.
    if (const std::optional<NetworkAddress> address = parseNetworkAddress(path))
        return QStringLiteral("%1:%2").arg(address->host.toLower()).arg(address->port);
    // canonicalFilePath() follows links but returns an empty string for a path that does not
    // exist. An adapter that is unplugged is then compared by its spelling, so the configuration
    // can still be read without it.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// The addresses and ports a network address reaches, as "127.0.0.1 5020": tcp://localhost:5020
// and tcp://127.0.0.1:5020 are one device server. A numeric host is taken as it is; a name is looked
// up, and one that does not resolve reaches nothing here (the bus says so when it connects).
QSet<QString> endpointsOf(const NetworkAddress &address)
{
    const QByteArray host = address.host.toUtf8();
    const QByteArray port = QByteArray::number(address.port);
    addrinfo hints = {};
    // Both IPv4 and IPv6 are wanted, and fixing the socket type keeps the resolver from listing an
    // address once per type.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    // The first call accepts only a numeric host and so sends no query. Only when that fails is
    // the host looked up as a name, which can wait on the resolver.
    if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0) {
        hints.ai_flags = AI_NUMERICSERV;
        // A failed getaddrinfo() promises nothing about the pointer it was given, so it is cleared
        // before the second try.
        found = nullptr;
        if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0)
            return {};
    }
    QSet<QString> endpoints;
    for (const addrinfo *each = found; each; each = each->ai_next) {
        char numericHost[NI_MAXHOST] = {};
        char numericPort[NI_MAXSERV] = {};
        // Turning the binary address back into numeric text gives one spelling whatever the file
        // used, which is what makes the strings comparable. An address that cannot be turned back
        // is left out of the set.
        if (::getnameinfo(each->ai_addr, each->ai_addrlen, numericHost, sizeof numericHost, numericPort,
                          sizeof numericPort, NI_NUMERICHOST | NI_NUMERICSERV) == 0)
            endpoints.insert(
                QStringLiteral("%1 %2").arg(QLatin1String(numericHost), QLatin1String(numericPort)));
    }
    ::freeaddrinfo(found);
    return endpoints;
}

// "127.0.0.1 5020" as 127.0.0.1:5020, "::1 5020" as [::1]:5020.
QString endpointText(const QString &endpoint)
{
    // The parts are joined by a blank because an IPv6 host is itself full of colons; those same
    // colons tell below that it needs brackets.
    const QString host = endpoint.section(u' ', 0, 0), port = endpoint.section(u' ', 1);
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + port;
}

// Serves the error message only. Callers come here after S_ISREG has failed, so a regular file has
// no branch, and a symbolic link does not turn up because stat() and fstat() report on its target.
QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO (named pipe)");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

// The whole of a regular file of at most MaxFileBytes, or nothing with why. stat() comes first so
// that a FIFO is never opened (opening one for reading waits for a writer); O_NONBLOCK and the
// fstat() after it catch one swapped in between, and the read stops past the bound whatever the
// file claims its size is.
std::optional<QByteArray> readBounded(const QString &path, QString *why)
{
    // stat() and open() take bytes, so the name is put into the encoding the platform uses for
    // file names.
    const QByteArray name = QFile::encodeName(path);
    // Each of these helpers fills in the reason and returns nullopt, so that a check below can
    // refuse in a single return statement.
    const auto refusedKind = [&](mode_t mode) {
        *why =
            QStringLiteral("is %1, not a regular file; give the configuration file itself").arg(kindOf(mode));
        return std::nullopt;
    };
    const auto tooLarge = [&] {
        *why = QStringLiteral("is larger than %1 bytes, too large for a configuration")
                   .arg(limits::MaxFileBytes);
        return std::nullopt;
    };
    // The error number comes in as an argument, so errno is read at the call, before building the
    // text or closing the file can change it.
    const auto failed = [&](int error) {
        *why = QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
        return std::nullopt;
    };
    struct stat info = {};
    // stat() follows links, so a link to a regular file is accepted as the file itself.
    if (::stat(name.constData(), &info) != 0)
        return failed(errno);
    if (!S_ISREG(info.st_mode))
        return refusedKind(info.st_mode);
    // Spares reading a file already known to be too large. It is only a first check, since the
    // file can grow before or during the read; the count after the loop decides.
    if (info.st_size > limits::MaxFileBytes)
        return tooLarge();
    // O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY keeps a terminal
    // that took the file's place from becoming the controlling one.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failed(errno);
    // From here on every return closes the file, the early refusals included.
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    // This asks about the file that was really opened, whereas the path may have come to mean
    // another one since stat().
    if (::fstat(fd, &info) != 0)
        return failed(errno);
    if (!S_ISREG(info.st_mode))
        return refusedKind(info.st_mode);
    // The one byte beyond the bound tells "exactly full" from "too long". Were the bound 10, a
    // file of 10 bytes would stop at got = 10, while a longer one would reach 11 and be refused.
    // The buffer starts with undefined contents, so only the first got bytes may be used.
    QByteArray text(limits::MaxFileBytes + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, size_t(text.size() - got));
        // A signal can interrupt the read before any byte arrives; that is no error, and the same
        // read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(errno);
        // Zero bytes means the end of the file. A read that returns less than was asked for does
        // not, so the loop goes on after one.
        if (n == 0)
            break;
        got += n;
    }
    if (got > limits::MaxFileBytes)
        return tooLarge();
    // Cuts off the part of the buffer that was never written.
    text.truncate(got);
    return text;
}

// Where toml++ 3.3 would look a non-ASCII character up as whitespace: outside quotes and comments,
// and at the head of a line that a backslash in a multi-line string carries on. Its table of such
// characters has holes it treats as unreachable, so that a stray character there is undefined
// behaviour instead of a parse error. TOML allows none there anyway (bare keys are ASCII; the
// continuation case is refused too, the rare price of not crashing). The line of the first such
// character, or 0.
int lineOfUnsafeNonAscii(const QByteArray &text)
{
    // Where the scan stands: Plain is everything outside strings and comments, and the other
    // states are named after TOML's string kinds. They are told apart because each ends
    // differently and only the basic ones know backslash escapes.
    enum class In { Plain, Comment, Basic, Literal, MultiBasic, MultiLiteral };
    In in = In::Plain;
    int line = 1;
    bool continued = false; // after a line-ending backslash in a multi-line basic string
    // What a string may follow outside quotes: a line's start (a quoted key), '=', a bracket, a
    // brace, a comma or a dot of a dotted key.
    static const QByteArray strings("\n=[{,.");
    // Starting with a line end lets a quoted key open on the very first character of the file.
    char last = '\n'; // the last character outside quotes that was not a blank
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Each byte of a multi-byte UTF-8 character is 0x80 or above, so the first one is enough
        // to find it. The cast is needed because char may be signed, which would make such bytes
        // negative.
        const bool ascii = quint8(c) < 0x80;
        // mid() stops at the end of the text, so a remainder shorter than the mark compares
        // unequal instead of reading past the end.
        const auto startsWith = [&](const char *what) { return text.mid(i, qsizetype(qstrlen(what))) == what; };
        // Counted before the state is looked at, so that line ends inside strings and comments
        // count as well.
        if (c == '\n')
            ++line;
        // Triple marks are tested before single ones; otherwise """ would read as an empty string
        // followed by the opening of another.
        switch (in) {
        case In::Plain:
            if (!ascii)
                return line;
            if (c == '#') {
                in = In::Comment;
            } else if (!strings.contains(last)) {
                // A quote inside a bare word (an invalid value) is no string: the library reads on.
            } else if (startsWith("\"\"\"")) {
                in = In::MultiBasic;
                // Together with the loop's own ++i this steps over all three marks.
                i += 2;
            } else if (startsWith("'''")) {
                in = In::MultiLiteral;
                i += 2;
            } else if (c == '"')
                in = In::Basic;
            else if (c == '\'')
                in = In::Literal;
            // Blanks are passed over, so in x = "a" the quote still sees '='. Once a string has
            // opened, the value becomes '"', which is not in the list above: a quote that directly
            // follows a closed string opens nothing.
            if (c != ' ' && c != '\t')
                last = in == In::Plain || in == In::Comment ? c : '"';
            break;
        case In::Comment:
            // What a comment holds is free, non-ASCII included. Its line end counts as a line
            // start again, so that the next line may begin with a quoted key.
            if (c == '\n') {
                in = In::Plain;
                last = '\n';
            }
            break;
        case In::Basic:
            // Skipping the character after a backslash keeps \" from closing the string. A line
            // end closes it too, since a one-line string cannot run on; the parser then reports
            // the missing quote.
            if (c == '\\')
                ++i;
            else if (c == '"' || c == '\n')
                in = In::Plain;
            break;
        case In::Literal:
            // Literal strings have no escapes, so a backslash is an ordinary character here and
            // must not hide the closing mark.
            if (c == '\'' || c == '\n')
                in = In::Plain;
            break;
        case In::MultiBasic:
            // The state lasts over blank lines, because TOML drops all white space up to the next
            // visible character. That character ends it and is then still examined below, as it
            // may be a backslash or the closing marks.
            if (continued) {
                if (!ascii)
                    return line;
                if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                    continued = false;
            }
            if (c == '\\') {
                // A backslash before only blanks to the end of its line carries the line on.
                qsizetype j = i + 1;
                // Looks ahead without moving i, so that the line end found there still passes
                // through the loop and is counted.
                while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r'))
                    ++j;
                // Otherwise the backslash is an ordinary escape and the character after it is
                // skipped, so that an escaped quote does not count towards the closing marks.
                if (j < text.size() && text[j] == '\n')
                    continued = true;
                else
                    ++i;
            } else if (startsWith("\"\"\"")) {
                in = In::Plain;
                // A string may end in quotes of its own, as in """a"""". The first three close it
                // here, and the one left over turns up in Plain, where last is still '"', and so
                // opens nothing.
                i += 2;
            }
            break;
        case In::MultiLiteral:
            if (startsWith("'''")) {
                in = In::Plain;
                i += 2;
            }
            break;
        }
    }
    // Lines start at 1, so 0 cannot be mistaken for a finding and the caller can test the result
    // as a truth value.
    return 0;
}

// Reads one text once. The methods share a pattern: they return true when all is well, also for a
// key that is left out, and false after fail() has stored the reason, which callers pass up
// unchanged. A key left out leaves its target untouched, so the defaults are the values the
// configuration structs start with.
class Reader
{
public:
    // The error is kept as a pointer and written without a check, so it must not be null and must
    // outlive the reader.
    Reader(const QString &file, const QString &homeDir, ConfigError *error)
        : m_file(file), m_homeDir(homeDir), m_error(error)
    {
    }

    std::optional<LogConfig> read(const QByteArray &text)
    {
        // This has to come before the parse, since the parser cannot be relied on to report such a
        // character.
        if (const int line = lineOfUnsafeNonAscii(text)) {
            fail(line, QStringLiteral("not valid TOML: a character that is not ASCII outside quotes and comments "
                                      "(or heading a line that a backslash carries on)"));
            return std::nullopt;
        }
        // The readers below hold pointers into this tree, so it lives until read() returns; what
        // goes into the LogConfig is copied out.
        toml::table root;
        try {
            // Syntax errors, and also a key or table defined twice, arrive as an exception and are
            // turned into a ConfigError here.
            root = toml::parse(std::string_view(text.constData(), size_t(text.size())), m_file.toStdString());
        } catch (const toml::parse_error &error) {
            fail(lineOf(error.source()), QStringLiteral("not valid TOML: %1").arg(qstr(error.description())));
            return std::nullopt;
        }
        LogConfig config;
        // Comes before the buses are read, so that a misspelt [[buss]] is named as an unknown key
        // instead of ending in "no bus".
        if (!knownKeys(root, {"bus", "output"}, QStringLiteral("the file's top level")))
            return std::nullopt;
        if (!readBuses(root, config) || !readOutputs(root, config.outputs))
            return std::nullopt;
        return config;
    }

private:
    // The result is always false, which lets a check both report and give up with "return
    // fail(...)".
    bool fail(int line, const QString &message)
    {
        m_error->file = m_file;
        m_error->line = line;
        m_error->message = message;
        return false;
    }

    // An unknown key is an error, because a misspelt one would otherwise leave the default in
    // force without a word. The message lists the allowed keys, so each caller's list has to grow
    // with any key it starts to read.
    bool knownKeys(const toml::table &table, std::initializer_list<const char *> known, const QString &where)
    {
        for (const auto &[key, node] : table) {
            bool found = false;
            for (const char *name : known)
                found = found || key.str() == name;
            if (found)
                continue;
            QStringList names;
            for (const char *name : known)
                names << QLatin1String(name);
            return fail(lineOf(key.source()),
                        QStringLiteral("unknown key '%1' in %2; known keys: %3")
                            .arg(qstr(key.str()), where, names.join(QStringLiteral(", "))));
        }
        return true;
    }

    // Both bounds must fit an int, because the value is narrowed without a further check once it
    // has passed them.
    bool whole(const toml::table &table, const char *key, qint64 min, qint64 max, int *out)
    {
        const toml::node *node = table.get(key);
        if (!node)
            return true;
        // value_exact() does not convert, so 5.0 and "5" are refused instead of being quietly
        // turned into 5.
        const auto value = node->value_exact<int64_t>();
        if (!value)
            return fail(lineOf(node->source()),
                        QStringLiteral("%1 must be a whole number").arg(QLatin1String(key)));
        // Compared as 64-bit values, so a huge number is refused before the narrowing could wrap
        // it into the range.
        if (*value < min || *value > max)
            return fail(lineOf(node->source()), QStringLiteral("%1 = %2 is out of range; give %3 to %4")
                                                    .arg(QLatin1String(key))
                                                    .arg(qint64(*value))
                                                    .arg(min)
                                                    .arg(max));
        *out = int(*value);
        return true;
    }

    // An empty text passes; whether it means "not given", "standard output" or a fault is for the
    // caller to decide.
    bool text(const toml::table &table, const char *key, QString *out)
    {
        const toml::node *node = table.get(key);
        if (!node)
            return true;
        const auto value = node->value_exact<std::string>();
        if (!value)
            return fail(lineOf(node->source()),
                        QStringLiteral("%1 must be a quoted text").arg(QLatin1String(key)));
        *out = QString::fromStdString(*value);
        return true;
    }

    // The length is QString's, in UTF-16 units, so a character outside the basic plane, such as
    // most emoji, counts as two.
    bool shortEnough(int line, const QString &what, const QString &value, int most)
    {
        if (value.size() <= most)
            return true;
        return fail(line, QStringLiteral("%1 is %2 characters long; give at most %3")
                              .arg(what, QString::number(value.size()), QString::number(most)));
    }

    // Only the bare words true and false pass; 1 and "true" are refused.
    bool flag(const toml::table &table, const char *key, bool *out)
    {
        const toml::node *node = table.get(key);
        if (!node)
            return true;
        const auto value = node->value_exact<bool>();
        if (!value)
            return fail(lineOf(node->source()),
                        QStringLiteral("%1 must be true or false").arg(QLatin1String(key)));
        *out = *value;
        return true;
    }

    // An array of tables, or nothing; anything else under that key is a mistake worth naming.
    // header is how the file heads each one: "bus" or "bus.sensor".
    bool tables(const toml::table &table, const char *key, const char *header, const toml::array **out)
    {
        *out = nullptr;
        const toml::node *node = table.get(key);
        if (!node)
            return true;
        // Once this check has passed, each element is known to be a table, so callers use
        // as_table() without testing for null.
        const toml::array *array = node->as_array();
        if (!array || !array->is_array_of_tables())
            return fail(lineOf(node->source()), QStringLiteral("%1 must be tables, each headed [[%2]]")
                                                    .arg(QLatin1String(key), QLatin1String(header)));
        *out = array;
        return true;
    }

    // Each bus is checked in full, its sensors included, before the next one is looked at, and it
    // joins the configuration only after everything has passed.
    bool readBuses(const toml::table &root, LogConfig &config)
    {
        const toml::array *buses = nullptr;
        if (!tables(root, "bus", "bus", &buses))
            return false;
        // There is no table to point at, so the message names the first line.
        if (!buses || buses->empty())
            return fail(
                1, QStringLiteral("no bus: add a [[bus]] table with a port and its [[bus.sensor]] tables"));
        // These three gather over the whole loop. The stored lines let a message about a repeat
        // say where the first one stands.
        QHash<QString, int> names; // name -> line
        QHash<QString, int> ports; // device -> line
        QList<NetworkBus> network;
        for (const toml::node &node : *buses) {
            const toml::table &table = *node.as_table();
            const int line = lineOf(table.source());
            BusConfig bus;
            // The default goes by position: a second table without a name becomes "bus2". It takes
            // part in the check for repeats, so it clashes with an earlier bus that was named
            // "bus2" by hand.
            bus.name = QStringLiteral("bus%1").arg(config.buses.size() + 1);
            QString port;
            // The chain stops at the first failure, and knownKeys() stands first so that a
            // misspelt key is reported before any value.
            if (!knownKeys(table,
                           {"name", "port", "baud", "timeout_ms", "pause_ms", "interval_ms", "retries",
                            "backoff_max_ms", "sensor"},
                           QStringLiteral("[[bus]]")) ||
                !text(table, "name", &bus.name) || !text(table, "port", &port) ||
                !whole(table, "baud", limits::MinBaud, limits::MaxBaud, &bus.schedule.baud) ||
                !whole(table, "timeout_ms", limits::MinTimeoutMs, limits::MaxTimeoutMs, &bus.timeoutMs) ||
                !whole(table, "pause_ms", 0, limits::MaxPauseMs, &bus.schedule.pauseMs) ||
                !whole(table, "interval_ms", 0, limits::MaxIntervalMs, &bus.schedule.intervalMs) ||
                !whole(table, "retries", 0, limits::MaxRetries, &bus.retries) ||
                !whole(table, "backoff_max_ms", limits::MinBackoffMaxMs, limits::MaxBackoffMaxMs,
                       &bus.schedule.backoffMaxMs))
                return false;
            // A default name has no line of its own, so the table's header stands in for it.
            const int nameLine = table.get("name") ? lineOf(table.get("name")->source()) : line;
            if (!shortEnough(nameLine, QStringLiteral("bus name"), bus.name, limits::MaxNameLength))
                return false;
            if (!plainName(bus.name))
                return fail(nameLine,
                            QStringLiteral("bus name '%1' may hold only letters, digits, '_', '.' and '-'")
                                .arg(bus.name));
            if (names.contains(bus.name))
                return fail(nameLine, QStringLiteral("bus name '%1' is given twice (first on line %2)")
                                          .arg(bus.name)
                                          .arg(names.value(bus.name)));
            names.insert(bus.name, nameLine);
            // Covers a missing key and port = "" alike. After it the key surely exists, which the
            // line lookup just below depends on.
            if (port.isEmpty())
                return fail(line,
                            QStringLiteral("bus '%1' has no port; give port = \"/dev/ttyUSB0\" or the like")
                                .arg(bus.name));
            const int portLine = lineOf(table.get("port")->source());
            QString mapError;
            // The file may use a port name that is mapped to a device; from here on the checks
            // work on the result, while messages about repeats quote the name as written.
            const std::optional<QString> device = deviceForPortName(port, m_homeDir, &mapError);
            if (!device)
                return fail(portLine, mapError);
            bus.port = *device;
            // A COMn mapped to an address is checked as the address it stands for.
            QString addressError;
            // A text that looks like an address but is malformed has to stop here, or the parse
            // further down would fail and the bus would pass as an ordinary device path.
            if (looksLikeNetworkAddress(bus.port) && !parseNetworkAddress(bus.port, &addressError))
                return fail(portLine, QStringLiteral("port \"%1\" is not valid: %2").arg(bus.port, addressError));
            // Finds repeats that need no lookup. Both forms of a device link land on one key, and
            // so do two spellings of an address that differ only in framing or case.
            const QString portKey = samePortKey(bus.port);
            if (ports.contains(portKey))
                return fail(portLine,
                            QStringLiteral("port %1 is given twice (first on line %2); one bus per port")
                                .arg(port, QString::number(ports.value(portKey))));
            ports.insert(portKey, portLine);
            // No value here means a local device, for which the check of network endpoints is
            // skipped.
            const std::optional<NetworkAddress> address = parseNetworkAddress(bus.port);
            if (address && !reachesNoOtherBus(*address, port, portLine, network))
                return false;
            if (!readSensors(table, bus))
                return false;
            config.buses << bus;
        }
        return true;
    }

    // A bus behind the network, with what it reaches once looked up (when another bus needs it).
    struct NetworkBus
    {
        NetworkAddress address;
        // The port as the file has it, for the message, since the user may not recognise the
        // address it was mapped to.
        QString written;
        int line = 0;
        // No value means "not looked up yet"; an empty set means the lookup found nothing. The
        // difference keeps a name that does not resolve from being looked up again for every later
        // bus.
        std::optional<QSet<QString>> endpoints;
    };

    // Two spellings of one device server's port (a name and its address) would be two masters on
    // one serial line. Nothing is looked up for a file with one bus behind the network.
    bool reachesNoOtherBus(const NetworkAddress &address, const QString &written, int line,
                           QList<NetworkBus> &earlier)
    {
        // The lookup waits until a second network bus turns up. The second bus then looks up
        // itself and the first; a third looks up only itself, because the earlier results are kept
        // in the list.
        NetworkBus bus{address, written, line, std::nullopt};
        if (!earlier.isEmpty()) {
            bus.endpoints = endpointsOf(address);
            for (NetworkBus &other : earlier) {
                if (!other.endpoints)
                    other.endpoints = endpointsOf(other.address);
                for (const QString &endpoint : *bus.endpoints) {
                    if (!other.endpoints->contains(endpoint))
                        continue;
                    return fail(line,
                                QStringLiteral("port %1 reaches the same host and port as %2 on line %3 "
                                               "(%4); one bus per port")
                                    .arg(written, other.written, QString::number(other.line),
                                         endpointText(endpoint)));
                }
            }
        }
        // Stored together with its endpoints, if they were looked up, for the buses still to come.
        earlier << bus;
        return true;
    }

    // Needs bus.name to be set already, as the messages quote it.
    bool readSensors(const toml::table &busTable, BusConfig &bus)
    {
        const toml::array *sensors = nullptr;
        if (!tables(busTable, "sensor", "bus.sensor", &sensors))
            return false;
        if (!sensors || sensors->empty())
            return fail(lineOf(busTable.source()),
                        QStringLiteral("bus '%1' has no sensor; add [[bus.sensor]] tables with an address")
                            .arg(bus.name));
        // Made afresh for each bus, so the same address may be used on two buses but not twice on
        // one.
        QHash<int, int> addresses; // address -> line
        for (const toml::node &node : *sensors) {
            const toml::table &table = *node.as_table();
            SensorConfig sensor;
            // Zero stands for "no address given" and replaces the struct's default, which would
            // hide a missing key. This works only while limits::MinAddress is above 0.
            sensor.address = 0;
            if (!knownKeys(table, {"address", "name", "tags"}, QStringLiteral("[[bus.sensor]]")) ||
                !whole(table, "address", limits::MinAddress, limits::MaxAddress, &sensor.address) ||
                !text(table, "name", &sensor.name) || !readTags(table, sensor))
                return false;
            if (sensor.address == 0)
                return fail(lineOf(table.source()),
                            QStringLiteral("a sensor of bus '%1' has no address").arg(bus.name));
            // The key must exist here, because the address can have left 0 only by being read from
            // it.
            const int line = lineOf(table.get("address")->source());
            if (addresses.contains(sensor.address))
                return fail(line, QStringLiteral("address %1 is given twice on bus '%2' (first on line %3)")
                                      .arg(sensor.address)
                                      .arg(bus.name)
                                      .arg(addresses.value(sensor.address)));
            addresses.insert(sensor.address, line);
            if (!sensor.name.isEmpty() &&
                !shortEnough(lineOf(table.get("name")->source()), QStringLiteral("sensor name"), sensor.name,
                             limits::MaxNameLength))
                return false;
            // Looser than the rule for bus names: blanks and letters beyond ASCII are allowed. An
            // empty name means none was given, and a name that is not empty proves that the key
            // exists for the line lookup.
            if (!sensor.name.isEmpty() &&
                sensor.name.contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f\"\\\\]"))))
                return fail(
                    lineOf(table.get("name")->source()),
                    QStringLiteral("sensor name '%1' may not hold quotes, backslashes or control characters")
                        .arg(sensor.name));
            bus.sensors << sensor;
        }
        return true;
    }

    // A table that may be left out: *out stays null then. Anything else under the key is a fault.
    bool optionalTable(const toml::table &parent, const char *key, const toml::table **out,
                       const QString &problem)
    {
        *out = nullptr;
        const toml::node *node = parent.get(key);
        if (!node)
            return true;
        *out = node->as_table();
        // as_table() gives null for any other kind of value, so "csv = true" under [output] ends
        // here with the caller's message.
        if (!*out)
            return fail(lineOf(node->source()), problem);
        return true;
    }

    bool readTags(const toml::table &sensorTable, SensorConfig &sensor)
    {
        const toml::table *tags = nullptr;
        if (!optionalTable(sensorTable, "tags", &tags,
                           QStringLiteral("tags must be a table, e.g. tags = { field = \"north\" }")))
            return false;
        if (!tags)
            return true;
        // toml++ keeps a table's keys sorted; the tags go out in the order the file gives them.
        std::vector<std::pair<const toml::key *, const toml::node *>> inFileOrder;
        // The pair belongs to the iterator, but its two members refer to the table's own key and
        // value, so the addresses stay valid as long as the table does.
        for (const auto &[key, value] : *tags)
            inFileOrder.emplace_back(&key, &value);
        // Tags of an inline table can share a line, so the column decides there: { b = "1", a =
        // "2" } keeps b before a.
        std::sort(inFileOrder.begin(), inFileOrder.end(), [](const auto &a, const auto &b) {
            const toml::source_position &left = a.first->source().begin, &right = b.first->source().begin;
            return left.line != right.line ? left.line < right.line : left.column < right.column;
        });
        for (const auto &[keyPointer, valuePointer] : inFileOrder) {
            const toml::key &key = *keyPointer;
            const toml::node &value = *valuePointer;
            const QString name = qstr(key.str());
            // A sensor already carries bus, address and name, so a tag may not repeat them.
            // Prometheus reserves label names that begin with two underscores for its own use.
            if (!labelName(name) || name == QLatin1String("bus") || name == QLatin1String("address") ||
                name == QLatin1String("name") || name.startsWith(QLatin1String("__")))
                return fail(
                    lineOf(key.source()),
                    QStringLiteral("tag name '%1' is not allowed; give letters, digits and '_', not starting "
                                   "with a digit, and not bus, address or name")
                        .arg(name));
            // Numbers and booleans are refused rather than converted, so floor = 2 has to be
            // written as "2".
            const auto text = value.value_exact<std::string>();
            if (!text)
                return fail(lineOf(value.source()), QStringLiteral("tag %1 must be a quoted text").arg(name));
            if (!shortEnough(lineOf(key.source()), QStringLiteral("tag name"), name, limits::MaxNameLength) ||
                !shortEnough(lineOf(value.source()), QStringLiteral("tag %1").arg(name),
                             QString::fromStdString(*text), limits::MaxTagValueLength))
                return false;
            // No check for a repeated name is needed, as TOML itself forbids defining a key twice
            // in one table.
            sensor.tags.append({name, QString::fromStdString(*text)});
        }
        return true;
    }

    // One arg() call fills both places, because it replaces every occurrence of the same place
    // holder.
    bool outputTable(const toml::table &outputs, const char *key, const toml::table **out)
    {
        return optionalTable(
            outputs, key, out,
            QStringLiteral("output.%1 must be a table, headed [output.%1]").arg(QLatin1String(key)));
    }

    // An output is switched on by the presence of its table, not by its contents: a bare
    // [output.csv] is enough and writes to standard output. Without any [output] table the
    // settings stay as they came.
    bool readOutputs(const toml::table &root, OutputSettings &settings)
    {
        const toml::table *outputs = nullptr;
        if (!optionalTable(root, "output", &outputs,
                           QStringLiteral("output must be tables such as [output.csv]")))
            return false;
        if (!outputs)
            return true;
        if (!knownKeys(*outputs, {"csv", "jsonl", "influx", "prometheus", "mqtt"},
                       QStringLiteral("[output]")))
            return false;
        // Shared by all the sections below; optionalTable() sets it to null first, so a section
        // never sees the table of the one before.
        const toml::table *table = nullptr;
        // Two outputs on standard output would interleave their lines into something neither reader
        // can take apart.
        int standardOutputLine = 0;
        const auto claimStandardOutput = [&](const QString &path, const toml::table &where) {
            if (!path.isEmpty())
                return true;
            if (standardOutputLine != 0)
                return fail(
                    lineOf(where.source()),
                    QStringLiteral(
                        "two outputs write to standard output (the other on line %1); give one a path")
                        .arg(standardOutputLine));
            standardOutputLine = lineOf(where.source());
            return true;
        };
        const std::pair<const char *, RowFormat> rows[] = {{"csv", RowFormat::Csv},
                                                           {"jsonl", RowFormat::JsonLines}};
        // The two formats take the same keys and differ only in their name and in the setting they
        // fill, so one loop serves both.
        for (const auto &[key, format] : rows) {
            if (!outputTable(*outputs, key, &table))
                return false;
            if (!table)
                continue;
            RowOutput row{format, {}};
            if (!knownKeys(*table, {"path"}, QStringLiteral("[output.%1]").arg(QLatin1String(key))) ||
                !text(*table, "path", &row.path) || !claimStandardOutput(row.path, *table))
                return false;
            (format == RowFormat::Csv ? settings.csv : settings.jsonLines) = row;
        }
        if (!outputTable(*outputs, "influx", &table))
            return false;
        if (table) {
            InfluxOutput influx;
            if (!knownKeys(*table, {"path"}, QStringLiteral("[output.influx]")) ||
                !text(*table, "path", &influx.path) || !claimStandardOutput(influx.path, *table))
                return false;
            settings.influx = influx;
        }
        if (!outputTable(*outputs, "prometheus", &table))
            return false;
        if (table) {
            PrometheusOutput prometheus;
            if (!knownKeys(*table, {"path"}, QStringLiteral("[output.prometheus]")) ||
                !text(*table, "path", &prometheus.path))
                return false;
            // Here an empty path is a fault and does not stand for standard output, so this output
            // takes no part in the claim above.
            if (prometheus.path.isEmpty())
                return fail(
                    lineOf(table->source()),
                    QStringLiteral("[output.prometheus] needs a path, the .prom file in node_exporter's "
                                   "textfile folder"));
            settings.prometheus = prometheus;
        }
        if (!outputTable(*outputs, "mqtt", &table))
            return false;
        if (table) {
            MqttOutput mqtt;
            if (!readMqtt(*table, mqtt))
                return false;
            settings.mqtt = mqtt;
        }
        return true;
    }

    bool readMqtt(const toml::table &table, MqttOutput &mqtt)
    {
        // Asked before knownKeys(), which would also refuse the key but only call it unknown,
        // without saying where the password belongs.
        if (const toml::node *password = table.get("password"))
            return fail(lineOf(password->source()),
                        QStringLiteral(
                            "password is not read from the configuration, which is often readable by "
                            "all; put it in a file only the logger can read and name it in password_file"));
        QString passwordFile;
        if (!knownKeys(table,
                       {"host", "port", "client_id", "topic_prefix", "discovery_prefix", "keepalive_seconds",
                        "queue_limit", "username", "password_file", "tls", "ca_file", "cert_file",
                        "key_file"},
                       QStringLiteral("[output.mqtt]")) ||
            !text(table, "host", &mqtt.host) || !whole(table, "port", 1, 65535, &mqtt.port) ||
            !text(table, "client_id", &mqtt.clientId) || !text(table, "topic_prefix", &mqtt.topicPrefix) ||
            !text(table, "discovery_prefix", &mqtt.discoveryPrefix) ||
            !whole(table, "keepalive_seconds", 5, 3600, &mqtt.keepaliveSeconds) ||
            !whole(table, "queue_limit", 1, 10000000, &mqtt.queueLimit) ||
            !text(table, "username", &mqtt.username) || !text(table, "password_file", &passwordFile) ||
            !flag(table, "tls", &mqtt.tls) || !text(table, "ca_file", &mqtt.caFile) ||
            !text(table, "cert_file", &mqtt.certFile) || !text(table, "key_file", &mqtt.keyFile))
            return false;
        // The line comes from the key itself, so this relies on MqttOutput starting with a host
        // that is not empty; only a host written as "" may get here. The check of topic_prefix
        // below relies on its default in the same way.
        if (mqtt.host.isEmpty())
            return fail(lineOf(table.get("host")->source()), QStringLiteral("host must not be empty"));
        // MQTT keeps + and # for subscriptions and forbids them in the topic of a published
        // message. Only prefixes written in the file are looked at, and text() has already made
        // sure that they are texts.
        for (const char *key : {"topic_prefix", "discovery_prefix"}) {
            const toml::node *node = table.get(key);
            if (node && node->value_or(std::string()).find_first_of("#+") != std::string::npos)
                return fail(lineOf(node->source()),
                            QStringLiteral("%1 may not hold the wildcards + or #").arg(QLatin1String(key)));
        }
        if (mqtt.topicPrefix.isEmpty())
            return fail(lineOf(table.get("topic_prefix")->source()),
                        QStringLiteral("topic_prefix must not be empty"));
        // The two emptiness tests differ exactly when one of the pair is given without the other.
        if (mqtt.certFile.isEmpty() != mqtt.keyFile.isEmpty())
            return fail(lineOf(table.source()),
                        QStringLiteral("cert_file and key_file go together; give both or neither"));
        // Done after the checks above, so that the second file is opened only once the rest of the
        // table has proved sound.
        if (!passwordFile.isEmpty() &&
            !readPassword(passwordFile, lineOf(table.get("password_file")->source()), mqtt))
            return false;
        // A password can only have come from password_file, so that key exists here. The reverse,
        // a username without a password, is accepted.
        if (!mqtt.password.isEmpty() && mqtt.username.isEmpty())
            return fail(lineOf(table.get("password_file")->source()),
                        QStringLiteral("password_file needs a username"));
        return true;
    }

    // The first line of the file, without its line end; the rest is ignored so that an editor's
    // final newline does not become part of the password.
    bool readPassword(const QString &name, int line, MqttOutput &mqtt)
    {
        // A relative name counts from the configuration file's folder, not from the folder the
        // program was started in: "secret" named in /etc/logger/log.toml means /etc/logger/secret.
        // An absolute name is left as it is.
        const QString path = QDir(QFileInfo(m_file).absolutePath()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(line,
                        QStringLiteral("password_file %1 cannot be read: %2").arg(path, file.errorString()));
        // Reads at most 4096 bytes, so a wrong file without line ends is not loaded whole.
        QByteArray first = file.readLine(4096);
        // The loop takes off both characters of a Windows line end. Blanks stay, since they may
        // belong to the password.
        while (first.endsWith('\n') || first.endsWith('\r'))
            first.chop(1);
        // An empty first line is an error even if text follows, because an empty password would
        // otherwise count as none given.
        if (first.isEmpty())
            return fail(line, QStringLiteral("password_file %1 is empty").arg(path));
        mqtt.password = QString::fromUtf8(first);
        return true;
    }

    // Used in the messages and also as the starting point for a relative password_file.
    QString m_file;
    QString m_homeDir;
    ConfigError *m_error;
};

} // namespace

QString ConfigError::text() const
{
    // One pass over the pattern: a % in a path or a message is not taken for a place holder.
    return line > 0 ? QStringLiteral("%1:%2: %3").arg(file, QString::number(line), message)
                    : QStringLiteral("%1: %2").arg(file, message);
}

std::optional<LogConfig> readLogConfig(const QString &path, const QString &homeDir, ConfigError *error)
{
    QString why;
    const std::optional<QByteArray> text = readBounded(path, &why);
    if (!text) {
        *error = {path, 0, why};
        return std::nullopt;
    }
    return parseLogConfig(*text, path, homeDir, error);
}

// The file named need not exist, as the text is already at hand, but its folder decides where a
// relative password_file is sought. Parsing is not free of outside effects: it can read that file,
// resolve device links and look up host names.
std::optional<LogConfig> parseLogConfig(const QByteArray &text, const QString &file, const QString &homeDir,
                                        ConfigError *error)
{
    return Reader(file, homeDir, error).read(text);
}

// Takes single addresses and ranges separated by commas and gives them in the order written:
// "5,1-3" becomes 5, 1, 2, 3. One bad part refuses the whole list, and so does an empty text,
// which splits into a single empty part.
std::optional<QList<int>> parseAddressList(const QString &text)
{
    // Three digits at most, so the conversion to int cannot overflow; the real bounds are checked
    // below.
    static const QRegularExpression item(QStringLiteral("^(\\d{1,3})(?:-(\\d{1,3}))?$"));
    QList<int> addresses;
    QSet<int> seen;
    for (const QString &part : text.split(u',')) {
        // Blanks around a part are dropped, so "1, 3" passes, but "3 - 5" does not, as the pattern
        // has no room for blanks inside a range.
        const auto match = item.match(part.trimmed());
        if (!match.hasMatch())
            return std::nullopt;
        const int first = match.captured(1).toInt();
        // A single address is treated as a range of one.
        const int last = match.captured(2).isEmpty() ? first : match.captured(2).toInt();
        // Checking the low end against the minimum, the high end against the maximum and their
        // order bounds everything between. A reversed range such as "5-3" is refused, not turned
        // round.
        if (first < limits::MinAddress || last > limits::MaxAddress || first > last)
            return std::nullopt;
        for (int address = first; address <= last; ++address) {
            // Overlaps count as repeats: in "1-3,2" the 2 has been seen already, and the list is
            // refused.
            if (seen.contains(address))
                return std::nullopt;
            seen.insert(address);
            addresses << address;
        }
    }
    return addresses;
}

} // namespace fieldlog
