// kt-bench field-soak: the field logger polling ten paced sensors back to back for a long while,
// publishing every reading to a mosquitto broker that this program starts on 127.0.0.1 and
// restarts twice. A mosquitto_sub with a session of its own (kept by the broker across its
// restarts) counts the state messages that arrive; the logger's CSV rows count what it polled.
#include "fieldbench.h"

#include "benchcommon.h"
#include "fieldline.h"

#include <QCommandLineParser>
#include <QSet>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fieldbench {
namespace {

using fieldline::fail;
using fieldline::fileText;

const QString TopicPrefix = QStringLiteral("kt-bench");
const QString BusName = QStringLiteral("field");
// How long the broker stays away at each restart: the logger must hold what it polls meanwhile.
constexpr int BrokerAwayMs = 3000;

// A port on 127.0.0.1 nobody listens on now.
int freePort()
{
    // The port in address stays zero, which makes bind let the kernel choose a free one;
    // getsockname then reads back the choice. If any step fails the result stays 0, which soakFor
    // treats as having no port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

bool listening(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return connected;
}

// Owns one mosquitto process that can be stopped and started repeatedly. The configuration is
// written once, in the constructor, so each start uses the same port and the same database
// directory; that is what lets clients reconnect and the kept session be found again. The work
// directory has to outlive this object.
class Broker
{
public:
    Broker(QString program, const QDir &work, int port)
        : m_program(std::move(program)), m_work(work), m_port(port)
    {
        // Persistence keeps the subscriber's session, and the messages queued for it, across a restart.
        QFile config(work.filePath(QStringLiteral("mosquitto.conf")));
        if (!config.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write %1").arg(config.fileName()));
        QByteArray text = QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence true\n"
                                         "persistence_location %2/\n")
                              .arg(port)
                              .arg(work.path())
                              .toLocal8Bit();
        // Started as root, mosquitto becomes the user mosquitto, who may not write the database here.
        if (::geteuid() == 0)
            text += "user root\n";
        // The file is flushed and closed when config goes out of scope at the end of the
        // constructor, hence before start() can launch a mosquitto that reads it.
        config.write(text);
    }
    // Also runs when a Failure unwinds soakFor, so the broker does not outlive a run that was
    // given up.
    ~Broker() { stop(); }

    void start()
    {
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // Append keeps the messages of earlier starts; the default mode would empty the log at
        // each restart.
        m_process.setStandardErrorFile(m_work.filePath(QStringLiteral("mosquitto.log")), QIODevice::Append);
        m_process.start(m_program, {QStringLiteral("-c"), m_work.filePath(QStringLiteral("mosquitto.conf"))});
        // Returns only when the port accepts connections, so callers may start clients straight
        // away. Tries are 50 ms apart and given up after about ten seconds, with mosquitto's log
        // in the failure text.
        for (int waited = 0; !listening(m_port); waited += 50) {
            if (waited > 10000 || m_process.state() == QProcess::NotRunning)
                fail(QStringLiteral("mosquitto did not listen on 127.0.0.1:%1: %2")
                         .arg(m_port)
                         .arg(fileText(m_work.filePath(QStringLiteral("mosquitto.log")))));
            QThread::msleep(50);
        }
    }
    // SIGTERM: mosquitto saves its database on the way out.
    void stop() { benchrun::stop(m_process, SIGTERM); }

private:
    QString m_program;
    QDir m_work;
    int m_port;
    QProcess m_process;
};

// Builds the TOML for the logger: one bus, its ten sensors, then the two outputs. Order counts
// here, since each [[bus.sensor]] table belongs to the latest [[bus]] before it.
QString loggerConfig(const QString &port, int brokerPort, const QString &csv)
{
    QString text = QStringLiteral("[[bus]]\nname = \"%1\"\nport = \"%2\"\nbaud = %3\ntimeout_ms = 1000\n"
                                  "interval_ms = 0\n")
                       .arg(BusName, port)
                       .arg(fieldline::Baud);
    for (int address = 1; address <= 10; ++address)
        text += QStringLiteral("\n[[bus.sensor]]\naddress = %1\n").arg(address);
    text += QStringLiteral("\n[output.csv]\npath = \"%1\"\n\n[output.mqtt]\nhost = \"127.0.0.1\"\nport = %2\n"
                           "topic_prefix = \"%3\"\n")
                .arg(csv)
                .arg(brokerPort)
                .arg(TopicPrefix);
    return text;
}

// Gives back a path from the command line as it stands; only without one is PATH searched. The
// name also picks the Debian package for the message, as mosquitto_sub is packaged apart from the
// broker.
QString program(const QString &given, const char *name)
{
    const QString found = given.isEmpty() ? QStandardPaths::findExecutable(QLatin1String(name)) : given;
    if (found.isEmpty())
        fail(QStringLiteral("%1 is not installed (Debian: %2)")
                 .arg(QLatin1String(name),
                      QLatin1String(qstrcmp(name, "mosquitto") == 0 ? "mosquitto" : "mosquitto-clients")));
    return found;
}

int soakFor(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "kt-sensor log on ten paced sensors publishing to a mosquitto broker restarted twice: readings lost "
        "and the logger's memory."));
    parser.addHelpOption();
    using benchrun::valueOption;
    const QCommandLineOption simOption = valueOption("sim", "kt-sensor-sim program", "PATH");
    const QCommandLineOption ktSensorOption = valueOption("kt-sensor", "kt-sensor program", "PATH");
    const QCommandLineOption minutesOption =
        valueOption("minutes", "Length of the soak (default 60)", "M", "60");
    const QCommandLineOption mosquittoOption =
        valueOption("mosquitto", "mosquitto program (default: on PATH)", "PATH");
    const QCommandLineOption subOption =
        valueOption("mosquitto-sub", "mosquitto_sub program (default: on PATH)", "PATH");
    parser.addOptions({simOption, ktSensorOption, minutesOption, mosquittoOption, subOption});
    // Handles --help and unknown options by ending the program, which is harmless here because no
    // child process has been started yet.
    parser.process(app);
    const QString simulator = parser.value(simOption);
    const QString ktSensor = parser.value(ktSensorOption);
    if (simulator.isEmpty() || ktSensor.isEmpty()) {
        std::fprintf(stderr, "usage: kt-bench field-soak --sim PATH --kt-sensor PATH [--minutes M]\n");
        return 1;
    }
    const double minutes = parser.value(minutesOption).toDouble();
    // Written as a negation so that NaN is refused along with zero and negative values. Text that
    // is not a number converts to 0 and ends up here as well.
    if (!(minutes > 0))
        fail(QStringLiteral("--minutes must be above 0"));
    // Fractions are allowed: 0.5 minutes gives 30000 ms, the default 60 gives 3600000 ms.
    const qint64 totalMs = qint64(minutes * 60000);
    const QString mosquitto = program(parser.value(mosquittoOption), "mosquitto");
    const QString mosquittoSub = program(parser.value(subOption), "mosquitto_sub");

    // Declared before the line, the broker and the processes because locals are destroyed in
    // reverse order: the directory must still exist while they shut down and write their files.
    QTemporaryDir workDir;
    const QDir work(workDir.path());
    SimBench line;
    QString error;
    if (!fieldline::startLine(line, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, simulator, &error))
        fail(error);
    const int port = freePort();
    if (port == 0)
        fail(QStringLiteral("no free port on 127.0.0.1"));
    Broker broker(mosquitto, work, port);
    broker.start();

    // A session of its own (-c with a client id, QoS 1): what the broker takes while the subscriber
    // is away is kept for it.
    QProcess subscriber;
    const QString received = work.filePath(QStringLiteral("received.txt"));
    subscriber.setStandardOutputFile(received);
    subscriber.setStandardErrorFile(work.filePath(QStringLiteral("mosquitto_sub.err")));
    // The option -v puts the topic in front of each payload, which the count at the end needs to
    // recognise a state message. The two + signs each match one topic level, the first of them
    // being the bus name.
    subscriber.start(mosquittoSub,
                     {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                      QString::number(port), QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-c"),
                      QStringLiteral("-i"), QStringLiteral("kt-bench-soak"), QStringLiteral("-v"),
                      QStringLiteral("-t"), QStringLiteral("%1/+/+/state").arg(TopicPrefix)});
    if (!subscriber.waitForStarted(10000))
        fail(QStringLiteral("mosquitto_sub did not start"));
    // waitForStarted tells that the process was launched, not that it has subscribed. The pause
    // gives it time to do so before the logger publishes its first reading.
    QThread::msleep(500);

    const QString csv = work.filePath(QStringLiteral("rows.csv"));
    const QString configPath = work.filePath(QStringLiteral("soak.toml"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(loggerConfig(fieldline::clientPort(line), port, csv).toUtf8()) < 0)
        fail(QStringLiteral("cannot write %1").arg(configPath));
    // Closing flushes the text to disk; the logger started below must find the whole file.
    config.close();
    const QString loggerErr = work.filePath(QStringLiteral("logger.err"));
    QProcess logger;
    logger.setStandardOutputFile(QProcess::nullDevice());
    logger.setStandardErrorFile(loggerErr);
    logger.start(ktSensor, {QStringLiteral("log"), QStringLiteral("--config"), configPath});
    if (!logger.waitForStarted(10000))
        fail(QStringLiteral("kt-sensor log did not start"));
    // Three seconds are enough for a logger that refuses its configuration to show it by ending.
    // Readings taken meanwhile are not left out of the figures: they land in both the CSV and the
    // subscriber's file.
    fieldline::waitReading({&line}, 3000);
    if (!fieldline::stillRunning(logger)) {
        benchrun::stop(subscriber, SIGTERM);
        fail(QStringLiteral("kt-sensor log cannot publish to MQTT in this build, so there is no soak to run. "
                            "It ended with status %1 on the file with [output.mqtt]:\n%2")
                 .arg(logger.exitCode())
                 .arg(fileText(loggerErr)));
    }

    benchrun::progress(QStringLiteral("field soak: %1 min, the broker restarted at a third and two thirds")
                           .arg(minutes, 0, 'f', 1));
    QElapsedTimer clock;
    clock.start();
    // Waits until a point on the soak's clock, not for a length of time, so the seconds a restart
    // takes do not lengthen the run. Slices of at most a second mean a logger that died is noticed
    // soon instead of at the end. A point already passed returns at once, without that check.
    const auto until = [&](qint64 ms) {
        while (clock.elapsed() < ms) {
            fieldline::waitReading({&line}, int(qMin<qint64>(1000, ms - clock.elapsed())));
            if (!fieldline::stillRunning(logger))
                fail(QStringLiteral("kt-sensor log ended during the soak: %1").arg(fileText(loggerErr)));
        }
    };
    const qint64 rssStart = procstats::residentKiB(logger.processId());
    // Filled in the order start, halfway, end; the report reads it by those positions.
    QList<qint64> memory{rssStart};
    for (const int third : {1, 2}) {
        // Multiplies before dividing, as third / 3 alone would be 0 in integers. For 60 minutes
        // the restarts fall at 1200000 and 2400000 ms.
        until(totalMs * third / 3);
        broker.stop();
        // The logger goes on polling during the outage, so the simulator's log still has to be
        // read.
        fieldline::waitReading({&line}, BrokerAwayMs);
        broker.start();
        benchrun::progress(QStringLiteral("field soak: broker restarted (%1 of 2)").arg(third));
        // Half the run lies between the two restarts, so the middle sample is taken inside the
        // loop, after the first: at 20, 30 and 40 minutes of 60 come restart, sample and restart.
        if (third == 1) {
            until(totalMs / 2);
            memory << procstats::residentKiB(logger.processId());
        }
    }
    until(totalMs);
    memory << procstats::residentKiB(logger.processId());
    // Shutdown follows the path of the data: the logger first, then the subscriber once its file
    // has stopped growing, and the broker last. Stopping either of the others earlier could cut
    // off readings still on their way.
    benchrun::stop(logger, SIGTERM);
    const int loggerStatus = logger.exitCode();

    // What the logger had in hand when it stopped reaches the subscriber a moment later.
    qint64 size = -1;
    // Waits for the received file to stay the same size. Any growth sets quiet back to 0, and the
    // loop step makes it 500, so five more unchanged looks, 2.5 seconds, end the wait. The initial
    // size of -1 makes the first look count as a change.
    for (int quiet = 0; quiet < 3000; quiet += 500) {
        QThread::msleep(500);
        const qint64 now = QFileInfo(received).size();
        if (now != size)
            quiet = 0;
        size = now;
    }
    benchrun::stop(subscriber, SIGTERM);
    broker.stop();

    // Read after the logger has ended, so the rows it wrote while stopping are included.
    const QList<fieldline::Row> rows = fieldline::readRows(csv);
    const int polled = fieldline::okRows(rows);
    QFile file(received);
    qint64 messages = 0;
    QSet<QByteArray> distinct;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray statePrefix = (TopicPrefix + QLatin1Char('/') + BusName + QLatin1Char('/')).toUtf8();
        for (const QByteArray &message : file.readAll().split('\n')) {
            // Drops the empty piece after the last newline and any line that does not begin with
            // kt-bench/field/.
            if (!message.startsWith(statePrefix))
                continue;
            ++messages;
            // The whole line is the key, topic and payload together, so a second delivery adds to
            // messages but not to the set.
            distinct.insert(message);
        }
    }
    // With 1000 ok rows and 1003 messages of which 998 are distinct, 2 are lost; the 5 repeats do
    // not hide them. Should more distinct messages than ok rows arrive, the figure stays at 0
    // instead of going negative.
    const qint64 lost = qMax<qint64>(0, polled - distinct.size());

    benchrun::out(QStringLiteral("## The field logger's soak with MQTT (`kt-bench field-soak`)"));
    benchrun::out();
    // The single arg calls fill %1 and %2 first; the call with three strings then fills %3 to %5
    // in one pass.
    benchrun::out(
        QStringLiteral("**Readings lost: %1 of %2; the logger's memory %3 at the start, %4 halfway, %5 "
                       "at the end.**")
            .arg(lost)
            .arg(polled)
            .arg(benchrun::kib(QString::number(memory.value(0))),
                 benchrun::kib(QString::number(memory.value(1))),
                 benchrun::kib(QString::number(memory.value(2)))));
    benchrun::out();
    benchrun::out(
        QStringLiteral("| %1 min, ten sensors back to back, broker restarted twice | polled (ok rows) | "
                       "state messages received | distinct | lost | VmRSS start | halfway | end |")
            .arg(minutes, 0, 'f', 1));
    benchrun::out(QStringLiteral("|---|---:|---:|---:|---:|---:|---:|---:|"));
    benchrun::out(
        QStringLiteral("| kt-sensor log, `[output.mqtt]` and `[output.csv]` | %1 | %2 | %3 | %4 | %5 | %6 "
                       "| %7 |")
            .arg(polled)
            .arg(messages)
            .arg(distinct.size())
            .arg(lost)
            .arg(benchrun::kib(QString::number(memory.value(0))),
                 benchrun::kib(QString::number(memory.value(1))),
                 benchrun::kib(QString::number(memory.value(2)))));
    benchrun::out();
    // Rows with another outcome are left out of polled and so do not count as lost; they are named
    // in the notes below instead.
    const QString others = fieldline::otherOutcomes(rows);
    benchrun::out(
        QStringLiteral("- Line: kt-sensor-sim --wire --baud 9600, ten sensors at addresses 1 to 10; the "
                       "logger's bus with interval_ms 0 and timeout_ms 1000; rows other than ok: %1.")
            .arg(others.isEmpty() ? QStringLiteral("none") : others));
    benchrun::out(
        QStringLiteral("- Broker: mosquitto (%1) on 127.0.0.1 with persistence, stopped with SIGTERM at "
                       "a third and at two thirds of the run and started again %2 s later. Subscriber: "
                       "`mosquitto_sub -q 1 -c -i kt-bench-soak -v -t '%3/+/+/state'`, whose session "
                       "the broker keeps across its restarts.")
            .arg(benchrun::packageVersion(QStringLiteral("mosquitto")))
            .arg(BrokerAwayMs / 1000)
            .arg(TopicPrefix));
    benchrun::out(
        QStringLiteral("- Lost: ok rows the logger wrote less the distinct state messages (topic and "
                       "payload) that arrived; a QoS 1 message may arrive twice, which the received "
                       "count shows beside the distinct one. The logger exited with status %1 on "
                       "SIGTERM.")
            .arg(loggerStatus));
    benchrun::out();
    return 0;
}

} // namespace

// Goes through runCommand so that a Failure from any step above becomes a message and status 1.
int soak(int argc, char *argv[])
{
    return fieldline::runCommand("field-soak", soakFor, argc, argv);
}

} // namespace fieldbench
