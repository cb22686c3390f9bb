// kt-sensor log end to end: the field logger run as a service runs it, against ten simulated
// sensors on one socat pty line (one address silent, one answering with a wrong CRC). What is
// checked is what a site sees: the rows in the file, the messages, the exit status, and the
// requests that reached the line.
#include "loggerrun.h"
#include "networkbench.h"
#include "skiporfail.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr int SilentAddress = LoggerRun::SilentAddress;
constexpr int BadCrcAddress = LoggerRun::BadCrcAddress;
constexpr int WaitMs = LoggerRun::WaitMs;

QByteArray busTable(const QString &name, const QString &port, const QList<int> &addresses,
                    const QString &sensorName = QStringLiteral("s"))
{
    QByteArray text =
        QStringLiteral("[[bus]]\nname = \"%1\"\nport = \"%2\"\ntimeout_ms = 100\ninterval_ms = 0\n")
            .arg(name, port)
            .toUtf8();
    for (const int address : addresses)
        text += QStringLiteral("[[bus.sensor]]\naddress = %1\nname = \"%2\"\n")
                    .arg(address)
                    .arg(sensorName + QString::number(address))
                    .toUtf8();
    return text;
}

using Row = LoggedRow;

// The running logger's file size limit (the soft one; the hard one stays, so it can be raised again).
bool setFileSizeLimit(qint64 pid, const QString &limit)
{
    return QProcess::execute(QStringLiteral("prlimit"),
                             {QStringLiteral("--pid"), QString::number(pid),
                              QStringLiteral("--fsize=%1:unlimited").arg(limit)}) == 0;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestE2ELog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LoggerRun> m_run;

    void startSensors(const QStringList &options)
    {
        QString error;
        QVERIFY2(m_run->startSensors(options, &error), qPrintable(error));
    }

    QString path(const QString &name) const { return m_run->path(name); }

    void startLogger(const QStringList &args) { QVERIFY(m_run->start(args)); }

    QByteArray rowsOutput() const
    {
        return QStringLiteral("[output.csv]\npath = \"%1\"\n").arg(path(QStringLiteral("rows.csv"))).toUtf8();
    }

private slots:
    void initTestCase()
    {
        if (SimBench::socatPath().isEmpty())
            SKIP_OR_FAIL_UNDER_CI("socat is not installed");
    }

    void init()
    {
        m_run = std::make_unique<LoggerRun>();
        QVERIFY(m_run->isValid());
    }
    void cleanup() { m_run.reset(); }

    // Ten sensors polled in turn, each row with its sensor's values or the fault it showed; the
    // silent one left alone after three timeouts; SIGUSR1's counts; SIGTERM's clean end.
    void aFieldOfTen()
    {
        startSensors(LoggerRun::tenSensors());
        QVERIFY(m_run->writeFile(QStringLiteral("site.toml"),
                                 busTable(QStringLiteral("north"), m_run->bench().clientDevice(),
                                          {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) +
                                     rowsOutput()));
        startLogger({QStringLiteral("log"), QStringLiteral("--config"), path(QStringLiteral("site.toml"))});
        QVERIFY(m_run->waitForRequests(200));
        QVERIFY2(m_run->waitForMessage(
                     QStringLiteral("bus north: sensor 5 (s5) failed 3 times in a row (no answer)")),
                 qPrintable(m_run->messages()));

        m_run->signal(SIGUSR1);
        for (int address = 1; address <= 10; ++address)
            QVERIFY2(
                m_run->waitForMessage(QStringLiteral("summary: bus north sensor %1 (s%1): ").arg(address)),
                qPrintable(m_run->messages()));
        const QString messages = m_run->messages();
        QVERIFY2(QRegularExpression(
                     QStringLiteral("summary: bus north sensor 5 \\(s5\\): \\d+ polls \\(no_answer \\d+\\).*"
                                    "left alone for now"))
                     .match(messages)
                     .hasMatch(),
                 qPrintable(messages));
        QVERIFY2(
            QRegularExpression(
                QStringLiteral("summary: bus north sensor 3 \\(s3\\): (\\d+) polls \\(ok \\1\\); response "
                               "last [0-9.]+ ms, mean [0-9.]+ ms, max [0-9.]+ ms; moisture 3\\.00 %, "
                               "temperature 20\\.03 °C\\n"))
                .match(messages)
                .hasMatch(),
            qPrintable(messages));

        QCOMPARE(m_run->stop(SIGTERM), 0);
        const QList<Row> logged = m_run->rows(QStringLiteral("rows.csv"));
        // Every request on the line has its row: the poll in flight was finished and written.
        QVERIFY(m_run->waitForRequests(int(logged.size())));
        QCOMPARE(int(logged.size()), m_run->requests());

        // The first sweep takes them in the file's order.
        QVERIFY(logged.size() >= 10);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(logged[i].address, i + 1);

        QHash<int, int> polls;
        for (const Row &row : logged) {
            ++polls[row.address];
            QCOMPARE(row.bus, QStringLiteral("north"));
            QCOMPARE(row.name, QStringLiteral("s%1").arg(row.address));
            if (row.address == SilentAddress) {
                QCOMPARE(row.outcome, QStringLiteral("no_answer"));
                QVERIFY(row.moisture.isEmpty() && row.temperature.isEmpty());
            } else if (row.address == BadCrcAddress) {
                QCOMPARE(row.outcome, QStringLiteral("bad_crc"));
                QVERIFY(row.moisture.isEmpty() && row.temperature.isEmpty());
            } else {
                QCOMPARE(row.outcome, QStringLiteral("ok"));
                QCOMPARE(row.moisture, QStringLiteral("%1.00").arg(row.address));
                QCOMPARE(row.temperature, QStringLiteral("20.%1").arg(row.address, 2, 10, QLatin1Char('0')));
            }
        }
        // A dead sensor costs little: the ones that answer were polled far more often.
        for (int address = 1; address <= 10; ++address) {
            if (address == SilentAddress || address == BadCrcAddress)
                continue;
            QVERIFY2(polls.value(SilentAddress) * 3 < polls.value(address),
                     qPrintable(QStringLiteral("silent %1, sensor %2: %3")
                                    .arg(polls.value(SilentAddress))
                                    .arg(address)
                                    .arg(polls.value(address))));
        }
        QVERIFY(m_run->messages().contains(QStringLiteral("kt-sensor: stopped")));
    }

    // SIGHUP: a bad file is reported with its line and the logging goes on as it was, its outputs
    // opened anew (a rotation that moved the file away gets a new one at the path); a sound file
    // is taken up.
    void sighup()
    {
        startSensors({QStringLiteral("--sensor"), QStringLiteral("1"), QStringLiteral("--sensor"),
                      QStringLiteral("2")});
        const QString config = path(QStringLiteral("site.toml"));
        QVERIFY(m_run->writeFile(QStringLiteral("site.toml"),
                                 busTable(QStringLiteral("north"), m_run->bench().clientDevice(), {1, 2}) +
                                     rowsOutput()));
        startLogger({QStringLiteral("log"), QStringLiteral("--config"), config});
        QVERIFY(m_run->waitForRequests(10));

        QVERIFY(
            m_run->writeFile(QStringLiteral("site.toml"), "[[bus]]\nport = \"/dev/null\"\nspeed = 9600\n"));
        const QString rows = path(QStringLiteral("rows.csv"));
        QVERIFY(QFile::rename(rows, rows + QStringLiteral(".1")));
        m_run->signal(SIGHUP);
        QVERIFY2(m_run->waitForMessage(
                     QStringLiteral("kt-sensor: %1:3: unknown key 'speed' in [[bus]]").arg(config)),
                 qPrintable(m_run->messages()));
        QVERIFY(m_run->messages().contains(QStringLiteral("going on with the configuration in use")));
        const int before = m_run->requests();
        QVERIFY(m_run->waitForRequests(before + 10));
        // The rows after the SIGHUP are in a new file at the path, not in the one moved away.
        QVERIFY(QTest::qWaitFor([&] { return m_run->rows(QStringLiteral("rows.csv")).size() >= 4; }, WaitMs));
        const qsizetype moved = m_run->rows(QStringLiteral("rows.csv.1")).size();
        QVERIFY(m_run->waitForRequests(m_run->requests() + 6));
        QCOMPARE(m_run->rows(QStringLiteral("rows.csv.1")).size(), moved);
        QVERIFY(moved >= 10);

        QVERIFY(m_run->writeFile(
            QStringLiteral("site.toml"),
            busTable(QStringLiteral("north"), m_run->bench().clientDevice(), {2}, QStringLiteral("renamed")) +
                rowsOutput()));
        m_run->signal(SIGHUP);
        QVERIFY2(m_run->waitForMessage(QStringLiteral("read %1 again").arg(config)),
                 qPrintable(m_run->messages()));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QList<Row> logged = m_run->rows(QStringLiteral("rows.csv"));
                return !logged.isEmpty() && logged.last().name == QStringLiteral("renamed2");
            },
            WaitMs));
        QCOMPARE(m_run->stop(SIGTERM), 0);

        // Before the new file the rows name s1 and s2; after it only sensor 2, renamed.
        const QList<Row> logged = m_run->rows(QStringLiteral("rows.csv"));
        qsizetype first = 0;
        while (first < logged.size() && logged[first].name != QStringLiteral("renamed2"))
            ++first;
        QVERIFY(first >= 4);
        for (qsizetype i = 0; i < logged.size(); ++i) {
            if (i < first)
                QCOMPARE(logged[i].name, QStringLiteral("s%1").arg(logged[i].address));
            else
                QCOMPARE(logged[i].name, QStringLiteral("renamed2"));
        }
    }

    // timeout(1) signals the logger and then its process group: two SIGTERMs back to back are one
    // stop, with every row written. Ten runs, the second a little later each time, so that it lands
    // at another point of the stop (in a poll, in the flush, at the end).
    void twoStopsAreOneStop()
    {
        startSensors({QStringLiteral("--sensor"), QStringLiteral("1"), QStringLiteral("--sensor"),
                      QStringLiteral("2")});
        for (int run = 0; run < 10; ++run) {
            const QString rows = QStringLiteral("rows%1.csv").arg(run);
            QVERIFY(m_run->writeFile(
                QStringLiteral("site.toml"),
                busTable(QStringLiteral("north"), m_run->bench().clientDevice(), {1, 2}) +
                    QStringLiteral("[output.csv]\npath = \"%1\"\n").arg(path(rows)).toUtf8()));
            const int before = m_run->requests();
            startLogger(
                {QStringLiteral("log"), QStringLiteral("--config"), path(QStringLiteral("site.toml"))});
            QVERIFY(m_run->waitForRequests(before + 2 + run % 3));
            m_run->signal(SIGTERM);
            // Two that come together are merged by the kernel into one; timeout's come a moment apart.
            QTest::qSleep(2 + run * 15);
            m_run->signalGroup(SIGTERM);
            QVERIFY(m_run->logger().waitForFinished(WaitMs));
            QVERIFY2(
                m_run->logger().exitStatus() == QProcess::NormalExit,
                qPrintable(
                    QStringLiteral("run %1 ended by signal %2").arg(run).arg(m_run->logger().exitCode())));
            QCOMPARE(m_run->logger().exitCode(), 0);
            QVERIFY2(m_run->messages().endsWith(QStringLiteral("kt-sensor: stopped\n")),
                     qPrintable(m_run->messages()));
            const QList<Row> logged = m_run->rows(rows);
            QVERIFY(!logged.isEmpty());
            QVERIFY(m_run->waitForRequests(before + int(logged.size())));
            QCOMPARE(before + int(logged.size()), m_run->requests());
        }
    }

    // A logger that takes long to stop (here an MQTT output whose broker is not there, which holds
    // the rows and is waited for a while at the end) takes a second SIGTERM within the grace period
    // as the same stop, and ends at once on one after it.
    void aStopAfterTheGraceEndsIt()
    {
        startSensors({QStringLiteral("--sensor"), QStringLiteral("1")});
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        QVERIFY(m_run->writeFile(
            QStringLiteral("site.toml"),
            busTable(QStringLiteral("north"), m_run->bench().clientDevice(), {1}) + rowsOutput() +
                QStringLiteral("[output.mqtt]\nhost = \"127.0.0.1\"\nport = %1\n").arg(port).toUtf8()));
        startLogger({QStringLiteral("log"), QStringLiteral("--config"), path(QStringLiteral("site.toml"))});
        QVERIFY2(m_run->waitForMessage(QStringLiteral("not reached")), qPrintable(m_run->messages()));
        QVERIFY(m_run->waitForRequests(3));
        QElapsedTimer sinceStop;
        sinceStop.start();
        m_run->signal(SIGTERM);
        QVERIFY(!m_run->logger().waitForFinished(500));
        m_run->signalGroup(SIGTERM);
        QVERIFY2(!m_run->logger().waitForFinished(int(3300 - sinceStop.elapsed())),
                 "the logger did not take long to stop: the test shows nothing");
        m_run->signal(SIGTERM);
        QVERIFY(m_run->logger().waitForFinished(1000));
        QCOMPARE(m_run->logger().exitStatus(), QProcess::CrashExit);
        QCOMPARE(m_run->logger().exitCode(), SIGTERM);
    }

    // A --config that is no file to read (a FIFO nothing writes into, a device that never ends)
    // ends the logger at once with status 2; one swapped in for a SIGHUP leaves it running.
    void aFileThatCannotHangIt_data()
    {
        QTest::addColumn<QString>("config"); // @dir stands for the logger's home
        QTest::addColumn<QString>("message");
        QTest::newRow("FIFO") << QStringLiteral("@dir/site.fifo")
                              << QStringLiteral("@dir/site.fifo: is a FIFO (named pipe), not a regular file");
        QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero")
                                   << QStringLiteral("/dev/zero: is a character device, not a regular file");
    }
    void aFileThatCannotHangIt()
    {
        QFETCH(QString, config);
        QFETCH(QString, message);
        const QString fifo = path(QStringLiteral("site.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        config.replace(QLatin1String("@dir"), m_run->home());
        message.replace(QLatin1String("@dir"), m_run->home());
        QElapsedTimer clock;
        clock.start();
        startLogger({QStringLiteral("log"), QStringLiteral("--config"), config});
        QVERIFY2(m_run->logger().waitForFinished(1000), "the logger waited on its configuration");
        QCOMPARE(m_run->logger().exitCode(), 2);
        QVERIFY2(m_run->messages().contains(message), qPrintable(m_run->messages()));
        QVERIFY(clock.elapsed() < 1000);

        startSensors({QStringLiteral("--sensor"), QStringLiteral("1")});
        const QString site = path(QStringLiteral("site.toml"));
        QVERIFY(m_run->writeFile(QStringLiteral("site.toml"),
                                 busTable(QStringLiteral("north"), m_run->bench().clientDevice(), {1}) +
                                     rowsOutput()));
        startLogger({QStringLiteral("log"), QStringLiteral("--config"), site});
        QVERIFY(m_run->waitForRequests(2));
        QVERIFY(QFile::remove(site));
        QVERIFY(QFile::link(config, site));
        m_run->signal(SIGHUP);
        QVERIFY2(
            m_run->waitForMessage(QStringLiteral("not a regular file; give the configuration file itself; "
                                                 "going on with the configuration in use")),
            qPrintable(m_run->messages()));
        const int before = m_run->requests();
        QVERIFY(m_run->waitForRequests(before + 2));
        QCOMPARE(m_run->stop(SIGTERM), 0);
    }

    // A bad file stops the logger with status 2 before a byte goes onto the line.
    void badFileSendsNothing_data()
    {
        QTest::addColumn<QByteArray>("text"); // @client stands for the line's port
        QTest::addColumn<QString>("message");

        const QByteArray bus = "[[bus]]\nport = \"@client\"\n[[bus.sensor]]\naddress = 1\n";
        QTest::newRow("duplicate address") << bus + "[[bus.sensor]]\naddress = 1\n"
                                           << QStringLiteral(":6: address 1 is given twice on bus 'bus1'");
        QTest::newRow("unknown key") << bus + "adress = 2\n" << QStringLiteral(":5: unknown key 'adress'");
        QTest::newRow("value out of range")
            << QByteArray("[[bus]]\nport = \"@client\"\nbaud = 3\n[[bus.sensor]]\naddress = 1\n")
            << QStringLiteral(":3: baud = 3 is out of range");
        QTest::newRow("port given twice")
            << bus + "[[bus]]\nname = \"b\"\nport = \"@client\"\n[[bus.sensor]]\naddress = 2\n"
            << QStringLiteral(":7: port @client is given twice");
        QTest::newRow("bad TOML") << bus + "name = \n" << QStringLiteral(":5: not valid TOML");
        QTest::newRow("a network address without its port")
            << QByteArray("[[bus]]\nport = \"tcp://127.0.0.1\"\n[[bus.sensor]]\naddress = 1\n")
            << QStringLiteral(":2: port \"tcp://127.0.0.1\" is not valid: tcp:// needs a port");
        QTest::newRow("output not available")
            << bus + "[output.csv]\npath = \"/nonexistent-folder/rows.csv\"\n"
            << QStringLiteral("[output.csv]: cannot open /nonexistent-folder/rows.csv");
    }
    void badFileSendsNothing()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        startSensors({QStringLiteral("--sensor"), QStringLiteral("1"), QStringLiteral("--sensor"),
                      QStringLiteral("2")});
        const QByteArray client = m_run->bench().clientDevice().toUtf8();
        QVERIFY(m_run->writeFile(QStringLiteral("site.toml"), text.replace("@client", client)));
        startLogger({QStringLiteral("log"), QStringLiteral("--config"), path(QStringLiteral("site.toml"))});
        QVERIFY(m_run->logger().waitForFinished(WaitMs));
        QCOMPARE(m_run->logger().exitCode(), 2);
        const QString messages = m_run->messages();
        QVERIFY2(messages.contains(message.replace(QLatin1String("@client"), m_run->bench().clientDevice())),
                 qPrintable(messages));
        QVERIFY(messages.startsWith(QStringLiteral("kt-sensor: ")));
        QCOMPARE(m_run->logger().readAllStandardOutput(), QByteArray());
        QVERIFY(!m_run->bench().waitForLogLines({QStringLiteral("rx"), QStringLiteral("skip")}, 1, 300));
    }

    // A bus whose adapter is missing is reported and tried again; the other bus goes on.
    void missingBusDoesNotStopTheOther()
    {
        startSensors({QStringLiteral("--sensor"), QStringLiteral("1"), QStringLiteral("--sensor"),
                      QStringLiteral("2")});
        const QString missing = path(QStringLiteral("ttyUSB9"));
        QVERIFY(m_run->writeFile(
            QStringLiteral("site.toml"),
            busTable(QStringLiteral("gone"), missing, {1}) +
                busTable(QStringLiteral("north"), m_run->bench().clientDevice(), {1, 2}) + rowsOutput()));
        startLogger({QStringLiteral("log"), QStringLiteral("--config"), path(QStringLiteral("site.toml"))});
        QVERIFY2(
            m_run->waitForMessage(
                QStringLiteral("bus gone: cannot open %1: not found; trying again every 5 s").arg(missing)),
            qPrintable(m_run->messages()));
        QVERIFY(m_run->waitForRequests(20));
        QCOMPARE(m_run->stop(SIGTERM), 0);
        const QList<Row> logged = m_run->rows(QStringLiteral("rows.csv"));
        QVERIFY(logged.size() >= 20);
        for (const Row &row : logged) {
            QCOMPARE(row.bus, QStringLiteral("north"));
            QCOMPARE(row.outcome, QStringLiteral("ok"));
        }
    }

    // A bus behind the network whose device server or gateway goes away: the dropped poll and the
    // refused connections are said, the bus is tried again every 5 s as a pulled adapter is, and
    // once the peer is back the rows go on.
    void busBehindTheNetworkComesBack_data()
    {
        QTest::addColumn<bool>("gateway");
        QTest::newRow("tcp") << false;
        QTest::newRow("modbus-tcp") << true;
    }
    void busBehindTheNetworkComesBack()
    {
        QFETCH(bool, gateway);
        if (gateway && !NetworkBench::havePymodbus())
            SKIP_OR_FAIL_UNDER_CI("python3-pymodbus is not installed");
        startSensors({QStringLiteral("--sensor"), QStringLiteral("1:0=111"), QStringLiteral("--sensor"),
                      QStringLiteral("2:0=222")});
        NetworkBench network;
        const quint16 port = NetworkBench::freePort();
        QVERIFY(port != 0);
        const QString device = m_run->bench().clientDevice();
        const NetworkBench::Peer peer = gateway ? NetworkBench::Peer::Gateway : NetworkBench::Peer::DeviceServer;
        const auto startPeer = [&] {
            QString error;
            return network.start(peer, device, port, &error) ? QString() : error;
        };
        const auto stopPeer = [&] { network.stop(peer); };
        QString problem = startPeer();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        const QString address = NetworkBench::address(peer, port);
        // Time enough for an answer through the gateway on a busy machine.
        QVERIFY(m_run->writeFile(QStringLiteral("site.toml"),
                                 busTable(QStringLiteral("far"), address, {1, 2}).replace("timeout_ms = 100",
                                                                                          "timeout_ms = 2000") +
                                     rowsOutput()));
        startLogger({QStringLiteral("log"), QStringLiteral("--config"), path(QStringLiteral("site.toml"))});
        const QString polling = QStringLiteral("bus far: polling 2 sensors through %1").arg(address);
        QVERIFY2(m_run->waitForMessage(polling), qPrintable(m_run->messages()));
        QVERIFY(m_run->waitForRequests(10));

        stopPeer();
        QVERIFY2(m_run->waitForMessage(QStringLiteral("connection closed by the ")), qPrintable(m_run->messages()));
        QVERIFY2(m_run->waitForMessage(
                     QStringLiteral("bus far: cannot connect to %1: connection refused").arg(address)),
                 qPrintable(m_run->messages()));
        QVERIFY(m_run->messages().contains(QStringLiteral("; trying again every 5 s")));
        const qsizetype rowsWhileAway = m_run->rows(QStringLiteral("rows.csv")).size();
        const int requestsWhileAway = m_run->requests();

        problem = startPeer();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY2(QTest::qWaitFor([&] { return m_run->messages().count(polling) == 2; }, WaitMs),
                 qPrintable(m_run->messages()));
        QVERIFY(m_run->waitForRequests(requestsWhileAway + 10));
        QCOMPARE(m_run->stop(SIGTERM), 0);

        const QList<Row> logged = m_run->rows(QStringLiteral("rows.csv"));
        QVERIFY(logged.size() > rowsWhileAway);
        QSet<int> answeredAgain;
        for (qsizetype i = rowsWhileAway; i < logged.size(); ++i) {
            QCOMPARE(logged[i].bus, QStringLiteral("far"));
            if (logged[i].outcome == QLatin1String("ok")) {
                answeredAgain.insert(logged[i].address);
                QCOMPARE(logged[i].moisture, QStringLiteral("%1.%1%1").arg(logged[i].address));
            }
        }
        QCOMPARE(answeredAgain, (QSet<int>{1, 2}));
    }

    // Without a file: --port and --addresses make the one bus, the rows go to standard output.
    void fromTheCommandLine()
    {
        startSensors({QStringLiteral("--sensor"), QStringLiteral("1:0=111"), QStringLiteral("--sensor"),
                      QStringLiteral("2:0=222"), QStringLiteral("--sensor"), QStringLiteral("4:0=444")});
        startLogger({QStringLiteral("log"), QStringLiteral("--port"), m_run->bench().clientDevice(),
                     QStringLiteral("--addresses"), QStringLiteral("4,1-2"), QStringLiteral("--interval"),
                     QStringLiteral("0"), QStringLiteral("--format"), QStringLiteral("json")});
        QVERIFY(m_run->waitForRequests(9));
        QCOMPARE(m_run->stop(SIGINT), 0);
        const QList<QByteArray> lines = m_run->logger().readAllStandardOutput().split('\n');
        QVERIFY(lines.size() >= 10);
        QVERIFY(lines.last().isEmpty());
        const QList<int> order{4, 1, 2};
        const QStringList moisture{QStringLiteral("4.44"), QStringLiteral("1.11"), QStringLiteral("2.22")};
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QJsonObject row = QJsonDocument::fromJson(lines[i]).object();
            QCOMPARE(row.value(QStringLiteral("bus")).toString(), QStringLiteral("bus1"));
            QCOMPARE(row.value(QStringLiteral("address")).toInt(), order[i % 3]);
            QVERIFY(row.value(QStringLiteral("name")).isNull());
            QCOMPARE(row.value(QStringLiteral("outcome")).toString(), QStringLiteral("ok"));
            QCOMPARE(QString::number(row.value(QStringLiteral("moisture_percent")).toDouble(), 'f', 2),
                     moisture[i % 3]);
        }
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("--config with --port")
            << QStringList{"log", "--config", "x.toml", "--port", "/dev/null"}
            << QStringLiteral("--port does not go with --config");
        QTest::newRow("neither --config nor --addresses")
            << QStringList{"log", "--port", "/dev/null"}
            << QStringLiteral("log needs --config FILE, or --addresses LIST");
        QTest::newRow("an address twice") << QStringList{"log", "--port", "/dev/null", "--addresses", "1-3,2"}
                                          << QStringLiteral("--addresses: '1-3,2' is not valid");
        QTest::newRow("text format") << QStringList{"log", "--port",   "/dev/null", "--addresses",
                                                    "1",   "--format", "text"}
                                     << QStringLiteral("--format: log writes csv or json");
        QTest::newRow("missing file") << QStringList{"log", "--config", "/nonexistent/site.toml"}
                                      << QStringLiteral("/nonexistent/site.toml: cannot be read");
    }
    // --check: the file and what its outputs need, looked at with nothing opened or sent.
    void checkOnly_data()
    {
        QTest::addColumn<QString>("output");  // the [output.csv] path, %1 the test's folder
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("sound") << "%1/rows.csv" << 0 << "site.toml: sound; nothing was opened or sent";
        QTest::newRow("a folder that is not there")
            << "%1/missing/rows.csv" << 2
            << "site.toml: [output.csv]: cannot write %1/missing/rows.csv: its folder: No such file or directory";
    }
    void checkOnly()
    {
        QFETCH(QString, output);
        QFETCH(int, status);
        QFETCH(QString, message);
        startSensors({QStringLiteral("--sensor"), QStringLiteral("1")});
        const QString folder = QFileInfo(path(QStringLiteral("site.toml"))).absolutePath();
        QVERIFY(m_run->writeFile(QStringLiteral("site.toml"),
                                 busTable(QStringLiteral("north"), m_run->bench().clientDevice(), {1}) +
                                     QStringLiteral("[output.csv]\npath = \"%1\"\n").arg(output.arg(folder)).toUtf8() +
                                     "[output.mqtt]\nhost = \"127.0.0.1\"\nport = 1\n"));
        startLogger({QStringLiteral("log"), QStringLiteral("--check"), QStringLiteral("--config"),
                     path(QStringLiteral("site.toml"))});
        QVERIFY(m_run->logger().waitForFinished(WaitMs));
        QCOMPARE(m_run->logger().exitCode(), status);
        QVERIFY2(m_run->messages().contains(message.arg(folder)), qPrintable(m_run->messages()));
        // Nothing went on the line, no file was made, no broker was asked.
        QTest::qWait(200);
        QCOMPARE(m_run->requests(), 0);
        QVERIFY(!QFileInfo::exists(output.arg(folder)));
        QVERIFY(!m_run->messages().contains(QStringLiteral("MQTT")));
    }

    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        startLogger(args);
        QVERIFY(m_run->logger().waitForFinished(WaitMs));
        QCOMPARE(m_run->logger().exitCode(), 2);
        QVERIFY2(m_run->messages().contains(message), qPrintable(m_run->messages()));
    }

    // A file that cannot grow for a while (its size limit lowered under the running logger, as a
    // full disk would) and one found with a torn last row: every row it holds afterwards is whole
    // and on a line of its own, the loss is said once with the system's reason, and the resumption
    // with how many rows were lost; rows written and rows lost add up to the polls made.
    void rowsWholeWhenTheFileCannotGrow_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("torn");    // the file's contents before the logger starts
        QTest::addColumn<QString>("rowPattern"); // every line written after the torn one

        const QString time =
            QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d");
        QTest::newRow("csv") << QStringLiteral("csv")
                             << QByteArray("time,bus,address,name,moisture_percent,temperature_c,outcome\n"
                                           "2026-12-18T04:30:05.41")
                             << QStringLiteral("%1,north,[1-3],s[1-3],[1-3]\\.00,20\\.0[1-3],ok").arg(time);
        QTest::newRow("jsonl") << QStringLiteral("jsonl") << QByteArray("{\"time\":\"2026-12-18T00:0")
                               << QStringLiteral("\\{\"time\":\"%1\",\"bus\":\"north\",\"address\":[1-3],"
                                                 "\"name\":\"s[1-3]\",\"moisture_percent\":[1-3]\\.00,"
                                                 "\"temperature_c\":20\\.0[1-3],\"outcome\":\"ok\"\\}")
                                      .arg(time);
        QTest::newRow("line protocol")
            << QStringLiteral("influx") << QByteArray("soil,bus=f1,addr")
            << QStringLiteral("soil,bus=north,address=[1-3],name=s[1-3] moisture_percent=[1-3],"
                              "temperature_c=20\\.0[1-3],response_ms=[0-9.]+,outcome=\"ok\" \\d{19}");
    }
    void rowsWholeWhenTheFileCannotGrow()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, torn);
        QFETCH(QString, rowPattern);
        if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty())
            SKIP_OR_FAIL_UNDER_CI("prlimit (util-linux) is not installed");
        startSensors(LoggerRun::tenSensors());
        const QString file = path(QStringLiteral("rows.out"));
        QVERIFY(m_run->writeFile(QStringLiteral("rows.out"), torn));
        QVERIFY(
            m_run->writeFile(QStringLiteral("site.toml"),
                             busTable(QStringLiteral("north"), m_run->bench().clientDevice(), {1, 2, 3}) +
                                 QStringLiteral("[output.%1]\npath = \"%2\"\n").arg(table, file).toUtf8()));
        startLogger({QStringLiteral("log"), QStringLiteral("--config"), path(QStringLiteral("site.toml"))});
        QTRY_VERIFY_WITH_TIMEOUT(fileBytes(file).count('\n') >= torn.count('\n') + 10, WaitMs);

        // Room for a part of a row at most, so that a row is cut short on its way.
        const qint64 pid = m_run->logger().processId();
        QVERIFY(setFileSizeLimit(pid, QString::number(QFileInfo(file).size() + 40)));
        const QString lost = QStringLiteral("cannot write rows to %1: %2; rows are lost until it can")
                                 .arg(file, strerror(EFBIG));
        QVERIFY2(m_run->waitForMessage(lost), qPrintable(m_run->messages()));
        QVERIFY(m_run->waitForRequests(m_run->requests() + 20));
        QVERIFY(setFileSizeLimit(pid, QStringLiteral("unlimited")));
        const QRegularExpression again(
            QStringLiteral("writing rows to %1 again: (\\d+) rows? lost between \\S+ and \\S+\\n")
                .arg(QRegularExpression::escape(file)));
        QTRY_VERIFY2_WITH_TIMEOUT(again.match(m_run->messages()).hasMatch(), qPrintable(m_run->messages()),
                                  WaitMs);
        QVERIFY(m_run->waitForRequests(m_run->requests() + 10));
        QCOMPARE(m_run->stop(SIGTERM), 0);

        const QString messages = m_run->messages();
        QCOMPARE(messages.count(QStringLiteral("cannot write rows")), 1);
        QCOMPARE(int(messages.count(again)), 1);
        const int lostRows = again.match(messages).captured(1).toInt();
        QVERIFY(lostRows >= 20);

        const QByteArray bytes = fileBytes(file);
        QVERIFY(bytes.startsWith(torn + '\n'));
        QVERIFY(bytes.endsWith('\n'));
        const QList<QByteArray> rows = bytes.mid(torn.size() + 1).chopped(1).split('\n');
        const QRegularExpression whole(QLatin1Char('^') + rowPattern + QLatin1Char('$'));
        for (const QByteArray &row : rows)
            QVERIFY2(whole.match(QString::fromUtf8(row)).hasMatch(), row.constData());
        // Every poll on the line is either a row in the file or one of the rows said to be lost.
        QCOMPARE(int(rows.size()) + lostRows, m_run->requests());
    }
};

QTEST_GUILESS_MAIN(TestE2ELog)
#include "tst_e2e_log.moc"
