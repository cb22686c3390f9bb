// kt-sensor log feeding the systems a site runs, end to end: the logger as a process, ten simulated
// sensors on one socat pty line (one silent, one answering with a wrong CRC), and a real mosquitto,
// influxd and node_exporter on 127.0.0.1. The CSV rows are the reference; what arrives at the
// broker, what influxd stores and what node_exporter serves must tell the same story.
#include "feedservice.h"
#include "loggerrun.h"
#include "skiporfail.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// Taken from LoggerRun rather than repeated as numbers, so the outcomes expected below stay tied
// to the same addresses the run uses.
constexpr int SilentAddress = LoggerRun::SilentAddress;
constexpr int BadCrcAddress = LoggerRun::BadCrcAddress;
constexpr int WaitMs = LoggerRun::WaitMs;
// A retained message the test leaves on the broker: once a subscriber prints it, it is subscribed.
const QString ReadyTopic = QStringLiteral("e2e/ready");

// One bus of ten, polled back to back; sensor 3 carries a tag of its own.
QByteArray busOfTen(const QString &port)
{
    // The bus table has to come first: in TOML each [[bus.sensor]] that follows belongs to the
    // latest [[bus]].
    QByteArray text =
        QStringLiteral("[[bus]]\nname = \"north\"\nport = \"%1\"\ntimeout_ms = 100\ninterval_ms = 0\n")
            .arg(port)
            .toUtf8();
    for (int address = 1; address <= 10; ++address) {
        // arg() fills both %1 markers with the same number, so address 7 becomes "address = 7" and
        // "name = "s7"".
        text += QStringLiteral("[[bus.sensor]]\naddress = %1\nname = \"s%1\"\n").arg(address).toUtf8();
        // A TOML key belongs to the table opened last, so the tags line must follow sensor 3's own
        // lines before sensor 4's table begins.
        if (address == 3)
            text += "tags = { field = \"east\" }\n";
    }
    return text;
}

// Begins with its own table header, so it can be appended after whatever tables the configuration
// already holds.
QByteArray mqttTable(quint16 port)
{
    return QStringLiteral("[output.mqtt]\nhost = \"127.0.0.1\"\nport = %1\nclient_id = \"kt-sensor-e2e\"\n")
        .arg(port)
        .toUtf8();
}

using Row = LoggedRow;

// Brings a JSON number to the two decimals of the CSV: 7 gives "7.00" and 20.07 gives "20.07". A
// missing or null value gives an empty string, which compares equal to the empty CSV field of a
// failed poll.
QString centi(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toDouble(), 'f', 2) : QString();
}

// The payload stays as raw bytes, since states() compares it byte for byte and the tests parse it
// as JSON themselves.
struct Received
{
    // The flag as delivered: set on a copy the broker had stored before the subscription, clear on
    // a message passed on live. brokerRestarted() tells the two apart by it.
    bool retained = false;
    QString topic;
    QByteArray payload;
};

// mosquitto_sub as a Home Assistant or Node-RED would subscribe, each message printed with its
// retain flag.
class Subscriber
{
public:
    // A failed check returns from the test early; the destructor still ends mosquitto_sub then,
    // and does so before cleanup() stops the broker.
    ~Subscriber() { stop(); }

    // Returns true only once the ready marker has been printed, so publishReadyMarker() must have
    // run on this broker first. Without the marker the call waits for WaitMs and returns false.
    bool start(quint16 port, const QStringList &topics, const QString &persistentId = {})
    {
        // The -F format prints one line per message as retain flag, topic and payload, parted by
        // single spaces. messages() cuts the lines by exactly this layout, so the two have to
        // change together.
        QStringList args{QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("-p"), QString::number(port),
                         QStringLiteral("-q"), QStringLiteral("1"),
                         QStringLiteral("-F"), QStringLiteral("%r %t %p"),
                         QStringLiteral("-t"), ReadyTopic};
        for (const QString &topic : topics)
            args << QStringLiteral("-t") << topic;
        // With -c the broker is asked to keep the session when the client goes, which needs a
        // client id that stays the same. A subscriber that reconnects under it resumes its
        // subscriptions instead of starting anew.
        if (!persistentId.isEmpty())
            args << QStringLiteral("-c") << QStringLiteral("-i") << persistentId;
        m_process.start(feedtest::findProgram(QStringLiteral("mosquitto_sub")), args);
        return m_process.waitForStarted() &&
               QTest::qWaitFor([&] { return !messages(ReadyTopic).isEmpty(); }, WaitMs);
    }

    // Does nothing if the process never started or has already ended. Otherwise it asks politely,
    // waits up to five seconds and then kills, so no mosquitto_sub outlives the object.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Returns everything heard since the start, not just what is new, so the list only grows and
    // an index into it stays valid. New output reaches the process object while events are
    // handled, which is why callers poll this from qWaitFor.
    QList<Received> messages()
    {
        m_buffer += m_process.readAllStandardOutput();
        // Only whole lines are taken out; a line cut off in the middle of a read stays in the
        // buffer until its end arrives with a later one.
        for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            // For "1 e2e/ready ready" the search starts at the topic and finds the space at 11:
            // the topic is the 9 characters from 2, the payload everything from 12. Spaces in the
            // payload are kept, but a topic must not contain one and a payload must not contain a
            // line break.
            const qsizetype space = line.indexOf(' ', 2);
            if (line.size() < 3 || space < 0)
                continue;
            m_received.append(
                {line.startsWith('1'), QString::fromUtf8(line.mid(2, space - 2)), line.mid(space + 1)});
        }
        return m_received;
    }

    // Reads new output through messages() first, so it can be polled by itself. The topic must
    // match exactly; wildcards are not understood.
    QList<Received> messages(const QString &topic)
    {
        QList<Received> chosen;
        for (const Received &message : messages())
            if (message.topic == topic)
                chosen.append(message);
        return chosen;
    }

    // The state messages in the order they came, a repeat of one already seen left out: QoS 1
    // delivers at least once, and one whose acknowledgement was lost with the broker comes again.
    QList<Received> states()
    {
        QList<Received> chosen;
        // Topic and payload together form the key. The payload carries the time of the poll, which
        // is what keeps two polls of one sensor with equal readings from being taken for a repeat.
        // The first copy keeps its place in the order.
        QSet<QByteArray> seen;
        for (const Received &message : messages())
            if (message.topic.endsWith(QLatin1String("/state")) &&
                !seen.contains(message.topic.toUtf8() + message.payload)) {
                seen.insert(message.topic.toUtf8() + message.payload);
                chosen.append(message);
            }
        return chosen;
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
    QList<Received> m_received;
};

} // namespace

// Each test builds its chain from the receiving end: sensors, broker, ready marker, subscriber,
// and the logger last, so that nothing is published before someone listens. The comparisons then
// work on lists in poll order, the CSV rows on one side and the output under test on the other.
class TestE2ELogFeeds : public QObject
{
    Q_OBJECT

private:
    // Made afresh in init() and released in cleanup(). Its folder holds the configuration, the
    // outputs and the data of the services, so path() may be used only between the two.
    std::unique_ptr<LoggerRun> m_run;
    feedtest::FeedService m_broker;
    feedtest::FeedService m_influxd;
    feedtest::FeedService m_exporter;
    // Chosen once per test and then kept, because the logger's configuration and the subscriber
    // hold it too: a broker started a second time must come back on the same port.
    quint16 m_brokerPort = 0;

    QString path(const QString &name) const { return m_run->path(name); }

    void startSensors()
    {
        QString error;
        QVERIFY2(m_run->startSensors(LoggerRun::tenSensors(), &error), qPrintable(error));
    }

    // May be called twice in one test: mkpath() also succeeds on a folder that exists, so the
    // second broker gets the folder and port of the first.
    void startBroker()
    {
        QVERIFY(QDir(m_run->home()).mkpath(QStringLiteral("broker")));
        QString error;
        QVERIFY2(feedtest::startMosquitto(m_broker, path(QStringLiteral("broker")), m_brokerPort, &error),
                 qPrintable(error));
    }

    // Published with -r so that the broker stores it and hands it to a subscriber that connects
    // later. It must follow startBroker() and come before Subscriber::start().
    void publishReadyMarker()
    {
        QCOMPARE(QProcess::execute(feedtest::findProgram(QStringLiteral("mosquitto_pub")),
                                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                    QString::number(m_brokerPort), QStringLiteral("-r"), QStringLiteral("-t"),
                                    ReadyTopic, QStringLiteral("-m"), QStringLiteral("ready")}),
                 0);
    }

    // What the broker holds retained under the topics, read by a client that connects afresh.
    QList<Received> retained(const QStringList &topics, int count)
    {
        // The client ends by itself after count messages (-C) or after ten seconds (-W). Running
        // out of time gives a non-zero exit code and so an empty list, which means the caller has
        // to ask for no more messages than the broker holds.
        QStringList args{QStringLiteral("-h"),          QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                         QString::number(m_brokerPort), QStringLiteral("-v"),        QStringLiteral("-W"),
                         QStringLiteral("10"),          QStringLiteral("-C"),        QString::number(count)};
        for (const QString &topic : topics)
            args << QStringLiteral("-t") << topic;
        QProcess sub;
        sub.start(feedtest::findProgram(QStringLiteral("mosquitto_sub")), args);
        if (!sub.waitForFinished(WaitMs) || sub.exitCode() != 0)
            return {};
        QList<Received> found;
        for (const QByteArray &line : sub.readAllStandardOutput().split('\n')) {
            // With -v a line is the topic, a space and the payload. The empty piece after the last
            // line break has no space and is dropped.
            const qsizetype space = line.indexOf(' ');
            if (space > 0)
                found.append({true, QString::fromUtf8(line.left(space)), line.mid(space + 1)});
        }
        return found;
    }

    void startLogger(const QString &config)
    {
        QVERIFY(m_run->start({QStringLiteral("log"), QStringLiteral("--config"), config}));
    }

    // The rows of the one bus; none if a row names another.
    QList<Row> rows()
    {
        // A row of a foreign bus empties the whole list, so the size checks of the callers fail
        // instead of a strange row being compared.
        const QList<Row> logged = m_run->rows(QStringLiteral("rows.csv"));
        for (const Row &row : logged)
            if (row.bus != QLatin1String("north"))
                return {};
        return logged;
    }

    // Every state message against the row of the same poll: the same sensor, outcome and values.
    void statesMatchRows(const QList<Received> &states, const QList<Row> &logged)
    {
        // Checked ahead of the loop, which uses one index for both lists.
        QCOMPARE(states.size(), logged.size());
        // Matching by position also checks the order: two messages swapped on the way fail on
        // topic or time even if nothing is missing.
        for (qsizetype i = 0; i < logged.size(); ++i) {
            const Row &row = logged[i];
            QCOMPARE(states[i].topic, QStringLiteral("kt-sensor/north/%1/state").arg(row.address));
            const QJsonObject state = QJsonDocument::fromJson(states[i].payload).object();
            QCOMPARE(state[QStringLiteral("outcome")].toString(), row.outcome);
            QCOMPARE(centi(state[QStringLiteral("moisture")]), row.moisture);
            QCOMPARE(centi(state[QStringLiteral("temperature")]), row.temperature);
            // Compared as milliseconds since the epoch, so the way the time is written in the
            // JSON, such as its offset from UTC, does not matter.
            QCOMPARE(QDateTime::fromString(state[QStringLiteral("time")].toString(), Qt::ISODateWithMs)
                         .toMSecsSinceEpoch(),
                     row.timeMs);
        }
    }

private slots:
    // Runs once ahead of the tests, so a missing program shows here and not as a failed start
    // halfway through one. The list covers all the tests together, though outputThatCannotStart()
    // starts no service.
    void initTestCase()
    {
        if (SimBench::socatPath().isEmpty())
            SKIP_OR_FAIL_UNDER_CI("socat is not installed");
        for (const char *program :
             {"mosquitto", "mosquitto_sub", "mosquitto_pub", "influxd", "prometheus-node-exporter"})
            if (feedtest::findProgram(QString::fromLatin1(program)).isEmpty())
                SKIP_OR_FAIL_UNDER_CI("mosquitto, mosquitto-clients, influxdb or prometheus-node-exporter "
                                      "is not installed");
    }

    // Runs before each test and before each data row of outputThatCannotStart(), so no folder,
    // file or port setting is carried from one to the next.
    void init()
    {
        m_run = std::make_unique<LoggerRun>();
        QVERIFY(m_run->isValid());
        m_brokerPort = feedtest::freePort();
        QVERIFY(m_brokerPort != 0);
    }

    // Also runs after a test that failed early, so it is the place where services left running by
    // such a test are ended.
    void cleanup()
    {
        // The services keep their data in the run's folder: they stop before it goes.
        m_broker.stop();
        m_influxd.stop();
        m_exporter.stop();
        m_run.reset();
    }

    // Every output at once: the CSV rows, the line protocol as influxd stores it, the textfile as
    // node_exporter serves it and the state messages at the broker describe the same polls.
    void allOutputsAgree()
    {
        startSensors();
        startBroker();
        QString error;
        const quint16 influxPort = feedtest::freePort();
        QVERIFY(QDir(m_run->home()).mkpath(QStringLiteral("influx")));
        QVERIFY2(feedtest::startInfluxd(m_influxd, path(QStringLiteral("influx")), influxPort,
                                        QStringLiteral("site"), &error),
                 qPrintable(error));
        const quint16 exporterPort = feedtest::freePort();
        // The folder has to exist before the logger starts: a textfile path in a missing folder
        // stops it, as outputThatCannotStart() checks.
        QVERIFY(QDir(m_run->home()).mkpath(QStringLiteral("textfiles")));
        QVERIFY2(
            feedtest::startNodeExporter(m_exporter, path(QStringLiteral("textfiles")), exporterPort, &error),
            qPrintable(error));
        publishReadyMarker();
        Subscriber subscriber;
        // The wildcard takes in the state topics and kt-sensor/status. The homeassistant topics
        // lie outside it and are read from the broker's store at the end.
        QVERIFY(subscriber.start(m_brokerPort, {QStringLiteral("kt-sensor/#")}));

        QVERIFY(m_run->writeFile(
            QStringLiteral("site.toml"),
            busOfTen(m_run->bench().clientDevice()) +
                QStringLiteral("[output.csv]\npath = \"%1\"\n[output.influx]\npath = \"%2\"\n"
                               "[output.prometheus]\npath = \"%3\"\n")
                    .arg(path(QStringLiteral("rows.csv")), path(QStringLiteral("soil.lp")),
                         path(QStringLiteral("textfiles/kt-sensor.prom")))
                    .toUtf8() +
                mqttTable(m_brokerPort)));
        startLogger(path(QStringLiteral("site.toml")));
        QVERIFY2(m_run->waitForMessage(QStringLiteral("bus north: sensor 5 (s5) failed 3 times in a row")),
                 qPrintable(m_run->messages()));
        // Counted from the requests already made, so at least a hundred polls follow the repeated
        // failure waited for above.
        QVERIFY(m_run->waitForRequests(m_run->requests() + 100));
        // The files are read only after the logger has exited, so rows, line protocol and textfile
        // no longer change while they are compared.
        QCOMPARE(m_run->stop(), 0);

        const QList<Row> logged = rows();
        // Also catches the empty list that rows() returns for a foreign bus, which would let the
        // loops below pass without comparing anything.
        QVERIFY(logged.size() >= 100);
        // Polls per address, for the back-off check below: with 5 polls of the silent sensor, each
        // sensor that answers needs at least 16, since 5 * 3 must stay below its count.
        QHash<int, int> polls;
        for (const Row &row : logged) {
            ++polls[row.address];
            QCOMPARE(row.name, QStringLiteral("s%1").arg(row.address));
            const QString expected = row.address == SilentAddress   ? QStringLiteral("no_answer")
                                     : row.address == BadCrcAddress ? QStringLiteral("bad_crc")
                                                                    : QStringLiteral("ok");
            QCOMPARE(row.outcome, expected);
            if (row.outcome == QLatin1String("ok")) {
                // The values expected depend on the address, so a reading credited to the wrong
                // sensor shows: sensor 7 gives "7.00" and "20.07", sensor 10 gives "10.00" and
                // "20.10".
                QCOMPARE(row.moisture, QStringLiteral("%1.00").arg(row.address));
                QCOMPARE(row.temperature, QStringLiteral("20.%1").arg(row.address, 2, 10, QLatin1Char('0')));
            } else {
                // A failed poll leaves both fields empty and does not repeat an earlier reading.
                QVERIFY(row.moisture.isEmpty() && row.temperature.isEmpty());
            }
        }
        // The silent sensor backs off: the ones that answer were polled far more often.
        for (int address = 1; address <= 10; ++address)
            if (address != SilentAddress && address != BadCrcAddress)
                QVERIFY2(polls.value(SilentAddress) * 3 < polls.value(address),
                         qPrintable(QStringLiteral("silent %1, sensor %2: %3")
                                        .arg(polls.value(SilentAddress))
                                        .arg(address)
                                        .arg(polls.value(address))));

        // MQTT: one state message per row, in the rows' order.
        QVERIFY(QTest::qWaitFor([&] { return subscriber.states().size() >= logged.size(); }, WaitMs));
        // The wait above ends at the row count or beyond it; the size check in here then rejects
        // any surplus message.
        statesMatchRows(subscriber.states(), logged);
        const QList<Received> status = subscriber.messages(QStringLiteral("kt-sensor/status"));
        QVERIFY(!status.isEmpty());
        QCOMPARE(status.first().payload, QByteArray("online"));
        // A stopped logger must leave "offline" as its last word. That the broker also keeps it
        // for later clients is checked at the end of the test.
        QCOMPARE(status.last().payload, QByteArray("offline"));

        // InfluxDB: the file's lines posted as Telegraf would, read back in time order.
        QFile lines(path(QStringLiteral("soil.lp")));
        QVERIFY(lines.open(QIODevice::ReadOnly));
        const QByteArray lineProtocol = lines.readAll();
        // One line per row, failed polls included, each closed by a line break.
        QCOMPARE(lineProtocol.count('\n'), logged.size());
        const feedtest::HttpReply written =
            feedtest::httpRequest("POST",
                                  feedtest::localUrl(influxPort, QStringLiteral("/write"),
                                                     {{QStringLiteral("db"), QStringLiteral("site")}}),
                                  lineProtocol);
        // InfluxDB answers a write it accepted in full with 204 and no body; on any other status
        // the body carries the reason and is printed.
        QVERIFY2(written.status == 204, written.body.constData());
        const feedtest::HttpReply read = feedtest::httpRequest(
            "GET", feedtest::localUrl(influxPort, QStringLiteral("/query"),
                                      {{QStringLiteral("db"), QStringLiteral("site")},
                                       {QStringLiteral("epoch"), QStringLiteral("ns")},
                                       {QStringLiteral("q"), QStringLiteral("SELECT * FROM soil")}}));
        QVERIFY2(read.status == 200, read.body.constData());
        // Without a GROUP BY all points come back as one series. If the answer lacks it, the
        // lookups end in an empty object and the size check below fails.
        const QJsonObject series =
            QJsonDocument::fromJson(read.body).object()["results"][0]["series"][0].toObject();
        const QJsonArray columns = series[QStringLiteral("columns")].toArray();
        const QJsonArray values = series[QStringLiteral("values")].toArray();
        // InfluxDB overwrites a point that has the same tags and timestamp as an earlier one, so
        // equal counts also show that no two polls collided.
        QCOMPARE(values.size(), logged.size());
        const QList<Received> states = subscriber.states();
        QHash<int, QList<double>> responsesMs; // per sensor, in the order of its polls
        for (qsizetype i = 0; i < logged.size(); ++i) {
            // Values come as bare arrays in the order of "columns". Keyed by column name, the
            // checks below do not depend on that order.
            QJsonObject point;
            for (qsizetype c = 0; c < columns.size(); ++c)
                point.insert(columns[c].toString(), values[i][c]);
            const Row &row = logged[i];
            // Nanoseconds cut down to the milliseconds of the CSV: 1700000000123000000 becomes
            // 1700000000123. toInteger() is needed because a double cannot hold every integer of
            // that size.
            QCOMPARE(point[QStringLiteral("time")].toInteger() / 1000000, row.timeMs);
            QCOMPARE(point[QStringLiteral("bus")].toString(), QStringLiteral("north"));
            QCOMPARE(point[QStringLiteral("address")].toString(), QString::number(row.address));
            QCOMPARE(point[QStringLiteral("name")].toString(), row.name);
            // The untagged sensors get null in this column, which reads as an empty string.
            QCOMPARE(point[QStringLiteral("field")].toString(),
                     row.address == 3 ? QStringLiteral("east") : QString());
            QCOMPARE(point[QStringLiteral("outcome")].toString(), row.outcome);
            QCOMPARE(centi(point[QStringLiteral("moisture_percent")]), row.moisture);
            QCOMPARE(centi(point[QStringLiteral("temperature_c")]), row.temperature);
            // A response time for every poll that brought bytes, the same as the state message's.
            const QJsonValue response = point[QStringLiteral("response_ms")];
            // A wrong CRC still brought bytes, so it has a response time; only no_answer goes
            // without.
            QCOMPARE(response.isDouble(), row.outcome != QLatin1String("no_answer"));
            const QJsonValue stateResponse =
                QJsonDocument::fromJson(states[i].payload).object()[QStringLiteral("response_ms")];
            QCOMPARE(stateResponse.isDouble(), response.isDouble());
            if (response.isDouble()) {
                // The unit is milliseconds, so the two outputs may differ by less than a
                // microsecond.
                QVERIFY(qAbs(stateResponse.toDouble() - response.toDouble()) < 1e-3);
                responsesMs[row.address].append(response.toDouble());
            } else {
                // The -1 holds the place of a poll without a response time, so that entry n of the
                // list stays the sensor's nth poll. The Prometheus checks below rely on that.
                responsesMs[row.address].append(-1);
            }
        }

        // Prometheus: the file holds the tallies of the last whole sweep, that is of the first rows
        // up to it; served by node_exporter with the values of those rows.
        const feedtest::HttpReply scrape =
            feedtest::httpRequest("GET", feedtest::localUrl(exporterPort, QStringLiteral("/metrics")));
        QCOMPARE(scrape.status, 200);
        const QMap<QString, double> metrics = feedtest::parseExposition(scrape.body);
        // The default of -1 makes a missing sample fail; with the usual default of 0 it would pass
        // for "no error".
        QCOMPARE(metrics.value(feedtest::sampleKey(QStringLiteral("node_textfile_scrape_error"), {}), -1),
                 0.0);
        // Sensor 3's tag is a label; node_exporter gives the others the same label, empty.
        const auto labels = [](int address) {
            // Built anew on every call, so the outcome label that callers append does not pile up.
            return feedtest::Labels{
                {QStringLiteral("bus"), QStringLiteral("north")},
                {QStringLiteral("address"), QString::number(address)},
                {QStringLiteral("name"), QStringLiteral("s%1").arg(address)},
                {QStringLiteral("field"), address == 3 ? QStringLiteral("east") : QString()}};
        };
        const QStringList outcomes{QStringLiteral("ok"), QStringLiteral("no_answer"),
                                   QStringLiteral("bad_crc")};
        // The sum of all request counters is the number of polls the file covers. As the CSV is in
        // poll order, these are its first rows: with 137 rows logged, any sum from 127 to 137 is
        // accepted, and the rows after it are left out below.
        qsizetype counted = 0;
        for (int address = 1; address <= 10; ++address)
            for (const QString &outcome : outcomes)
                counted += qsizetype(metrics.value(
                    feedtest::sampleKey(QStringLiteral("kt_sensor_requests_total"),
                                        labels(address) << qMakePair(QStringLiteral("outcome"), outcome)),
                    0));
        // At most the sweep the stop cut short is missing.
        QVERIFY2(counted <= logged.size() && counted >= logged.size() - 10,
                 qPrintable(QStringLiteral("%1 of %2 rows").arg(counted).arg(logged.size())));
        for (int address = 1; address <= 10; ++address) {
            // Recounts this sensor from the covered rows alone, so that the file is compared with
            // the state it was written in and not with the end of the run. lastOk ends up as the
            // latest good reading among them.
            QHash<QString, int> tally;
            int polled = 0;
            std::optional<Row> lastOk;
            for (qsizetype i = 0; i < counted; ++i) {
                if (logged[i].address != address)
                    continue;
                ++tally[logged[i].outcome];
                ++polled;
                if (logged[i].outcome == QLatin1String("ok"))
                    lastOk = logged[i];
            }
            // The default of -1 demands that an outcome which never occurred is still exported,
            // with the value 0.
            for (const QString &outcome : outcomes)
                QCOMPARE(metrics.value(feedtest::sampleKey(
                                           QStringLiteral("kt_sensor_requests_total"),
                                           labels(address) << qMakePair(QStringLiteral("outcome"), outcome)),
                                       -1),
                         double(tally.value(outcome)));
            double sumSeconds = 0;
            int timed = 0;
            // Stops at the polls the file covers, as the list runs on to the end of the CSV.
            // Milliseconds become seconds here: a response of 25 ms adds 0.025.
            for (int poll = 0; poll < polled; ++poll)
                if (responsesMs[address][poll] >= 0) {
                    sumSeconds += responsesMs[address][poll] / 1000;
                    ++timed;
                }
            // Polls with a wrong CRC count as timed. For the silent sensor the sample has to be
            // there with 0.
            QCOMPARE(metrics.value(feedtest::sampleKey(QStringLiteral("kt_sensor_response_seconds_count"),
                                                       labels(address)),
                                   -1),
                     double(timed));
            QVERIFY(qAbs(metrics.value(feedtest::sampleKey(QStringLiteral("kt_sensor_response_seconds_sum"),
                                                           labels(address))) -
                         sumSeconds) < 1e-4);
            const QString moisture =
                feedtest::sampleKey(QStringLiteral("kt_sensor_soil_moisture_ratio"), labels(address));
            const QString temperature =
                feedtest::sampleKey(QStringLiteral("kt_sensor_soil_temperature_celsius"), labels(address));
            if (lastOk) {
                // The metric is a ratio and the CSV a percentage: 0.07 times 100 gives "7.00".
                QCOMPARE(QString::number(metrics.value(moisture) * 100, 'f', 2), lastOk->moisture);
                QCOMPARE(QString::number(metrics.value(temperature), 'f', 2), lastOk->temperature);
            } else {
                // A sensor without a single good reading must have no value sample at all, since a
                // 0 would look like a measurement.
                QVERIFY(!metrics.contains(moisture) && !metrics.contains(temperature));
            }
        }

        // What a Home Assistant that connects now finds: a config per sensor and value, and the
        // logger gone.
        const QList<Received> kept =
            retained({QStringLiteral("homeassistant/#"), QStringLiteral("kt-sensor/status")}, 21);
        // The 21 messages asked for are two configs for each of the ten sensors and the one
        // status. Keyed by topic, a config that came twice would leave the map short of 20.
        QMap<QString, QJsonObject> configs;
        QByteArray lastStatus;
        for (const Received &message : kept) {
            if (message.topic == QLatin1String("kt-sensor/status"))
                lastStatus = message.payload;
            else
                configs.insert(message.topic, QJsonDocument::fromJson(message.payload).object());
        }
        QCOMPARE(lastStatus, QByteArray("offline"));
        QCOMPARE(configs.size(), 20);
        for (int address = 1; address <= 10; ++address) {
            for (const QString &value : {QStringLiteral("moisture"), QStringLiteral("temperature")}) {
                // For sensor 7 the topic is
                // homeassistant/sensor/kt-sensor_north_7/moisture/config. If it is missing,
                // value() gives an empty object and the comparisons below fail.
                const QJsonObject config =
                    configs.value(QStringLiteral("homeassistant/sensor/kt-sensor_north_%1/%2/config")
                                      .arg(address)
                                      .arg(value));
                // Must be the very topic that statesMatchRows() expects the readings on, or Home
                // Assistant would wait on a topic nobody publishes to.
                QCOMPARE(config[QStringLiteral("state_topic")].toString(),
                         QStringLiteral("kt-sensor/north/%1/state").arg(address));
                QCOMPARE(config[QStringLiteral("device_class")].toString(), value);
                QCOMPARE(config[QStringLiteral("device")].toObject()[QStringLiteral("name")].toString(),
                         QStringLiteral("s%1").arg(address));
            }
        }
    }

    // The broker stopped and started again on its port while the logger polls: every reading of the
    // CSV reaches a subscriber in order, and the logger says it is online again.
    void brokerRestarted()
    {
        startSensors();
        startBroker();
        publishReadyMarker();
        // This subscriber loses the broker as well. Its fixed id lets it take up its session again
        // on reconnecting, and QoS 1 messages can be kept for it there until it is back.
        Subscriber subscriber;
        QVERIFY(
            subscriber.start(m_brokerPort, {QStringLiteral("kt-sensor/#")}, QStringLiteral("e2e-watcher")));

        QVERIFY(
            m_run->writeFile(QStringLiteral("site.toml"), busOfTen(m_run->bench().clientDevice()) +
                                                              QStringLiteral("[output.csv]\npath = \"%1\"\n")
                                                                  .arg(path(QStringLiteral("rows.csv")))
                                                                  .toUtf8() +
                                                              mqttTable(m_brokerPort)));
        startLogger(path(QStringLiteral("site.toml")));
        // Twenty states prove that the path works before it is cut, so the message waited for next
        // reports a loss and not a broker that was never reached.
        QVERIFY(QTest::qWaitFor([&] { return subscriber.states().size() >= 20; }, WaitMs));

        m_broker.stop();
        const int rowsAtStop = int(rows().size());
        QVERIFY2(
            m_run->waitForMessage(QStringLiteral("MQTT broker 127.0.0.1:%1 not reached").arg(m_brokerPort)),
            qPrintable(m_run->messages()));
        // Sixty more requests with the broker gone; the row check below asks for only half as
        // many, as rows trail the requests.
        QVERIFY(m_run->waitForRequests(m_run->requests() + 60));
        // Polling went on while the broker was away, the readings held for it. The rows come a
        // little after the requests: the logger takes the buses' results every tenth of a second.
        int rowsWhileAway = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Kept outside the lambda so the count that ended the wait is still known later,
                // when the final rows must exceed it.
                rowsWhileAway = int(rows().size());
                return rowsWhileAway >= rowsAtStop + 30;
            },
            WaitMs));
        // Taken before the broker is back, so whatever the subscriber hears after the restart lies
        // at this index or beyond.
        const int heardBefore = int(subscriber.messages().size());
        startBroker();
        // Measures from the moment startBroker() has returned, so the time spent inside it is not
        // charged to the logger.
        QElapsedTimer back;
        back.start();
        const QString broker = QStringLiteral("MQTT broker 127.0.0.1:%1").arg(m_brokerPort);
        QVERIFY2(m_run->waitForMessage(broker + QStringLiteral(" reached again")),
                 qPrintable(m_run->messages()));
        // Within 2 s of its return, with room for a sanitised build and the logger's tenth of a second.
        QVERIFY2(back.elapsed() <= 3500, qPrintable(QString::number(back.elapsed())));
        // Lets fresh readings follow the held ones, so the order is also checked across the change
        // from one to the other.
        QVERIFY(m_run->waitForRequests(m_run->requests() + 30));
        QCOMPARE(m_run->stop(), 0);

        // Away for less than a minute: one line that it went, one that it is back, none per reading.
        const QString messages = m_run->messages();
        QCOMPARE(messages.count(broker), 2);
        // The reason in the brackets may be any text but not an empty one. The address is escaped
        // because its dots would otherwise match any character.
        QVERIFY2(QRegularExpression(QStringLiteral("%1 not reached \\([^)]+\\); readings are held\n")
                                        .arg(QRegularExpression::escape(broker)))
                     .match(messages)
                     .hasMatch(),
                 qPrintable(messages));
        // The number must begin with 1 to 9, so a line that speaks of 0 held readings does not
        // pass.
        QVERIFY2(
            QRegularExpression(QStringLiteral("%1 reached again; [1-9][0-9]* held readings are being sent\n")
                                   .arg(QRegularExpression::escape(broker)))
                .match(messages)
                .hasMatch(),
            qPrintable(messages));

        const QList<Row> logged = rows();
        // Polling has to go on after the broker's return too, not just while it was away.
        QVERIFY(logged.size() > rowsWhileAway);
        QVERIFY(QTest::qWaitFor([&] { return subscriber.states().size() >= logged.size(); }, WaitMs));
        statesMatchRows(subscriber.states(), logged);

        // "online" sent anew after the restart, not only kept by the broker from before.
        bool onlineAgain = false;
        const QList<Received> heard = subscriber.messages();
        // Looks only at what came after the restart. A copy from the broker's store would carry
        // the retain flag, so an "online" without it was published anew.
        for (qsizetype i = heardBefore; i < heard.size(); ++i)
            if (heard[i].topic == QLatin1String("kt-sensor/status") && heard[i].payload == "online" &&
                !heard[i].retained)
                onlineAgain = true;
        QVERIFY2(onlineAgain, qPrintable(m_run->messages()));
    }

    // An output that cannot start stops the logger with status 2, before a byte goes onto the line.
    void outputThatCannotStart_data()
    {
        QTest::addColumn<QByteArray>("output"); // @dir stands for the test's folder
        QTest::addColumn<QString>("message");
        QTest::newRow("MQTT password file missing")
            << QByteArray("[output.mqtt]\nhost = \"127.0.0.1\"\nusername = \"field\"\n"
                          "password_file = \"@dir/absent.secret\"\n")
            << QStringLiteral(":8: password_file @dir/absent.secret cannot be read");
        QTest::newRow("MQTT authority file missing")
            << QByteArray("[output.mqtt]\nhost = \"127.0.0.1\"\ntls = true\nca_file = \"@dir/absent.crt\"\n")
            << QStringLiteral("[output.mqtt]: MQTT TLS: cannot read @dir/absent.crt");
        QTest::newRow("line protocol into a missing folder")
            << QByteArray("[output.influx]\npath = \"@dir/absent/soil.lp\"\n")
            << QStringLiteral("[output.influx]: cannot write @dir/absent/soil.lp");
        QTest::newRow("textfile into a missing folder")
            << QByteArray("[output.prometheus]\npath = \"@dir/absent/kt-sensor.prom\"\n")
            << QStringLiteral("[output.prometheus]: @dir/absent: no such folder");
    }
    void outputThatCannotStart()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, message);
        // The sensors are up although none should be asked: only with the line in place can the
        // test see that nothing was sent on it.
        startSensors();
        // Four lines long; adding or removing one shifts the line number expected in the password
        // file row.
        const QByteArray bus = QStringLiteral("[[bus]]\nport = \"%1\"\n[[bus.sensor]]\naddress = 1\n")
                                   .arg(m_run->bench().clientDevice())
                                   .toUtf8();
        QVERIFY(m_run->writeFile(QStringLiteral("site.toml"),
                                 bus + output.replace("@dir", m_run->home().toUtf8())));
        startLogger(path(QStringLiteral("site.toml")));
        // The logger has to end by itself here; the test does not call stop().
        QVERIFY(m_run->logger().waitForFinished(WaitMs));
        // Checked first because an exit code means something only after a normal exit, not after a
        // crash.
        QCOMPARE(m_run->logger().exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_run->logger().exitCode(), 2);
        const QString messages = m_run->messages();
        // The expected text gets the real folder in the same way as the configuration did, since
        // the folder differs from run to run.
        QVERIFY2(messages.contains(message.replace(QLatin1String("@dir"), m_run->home())),
                 qPrintable(messages));
        QCOMPARE(m_run->logger().readAllStandardOutput(), QByteArray());
        // Gives the bench a short while to log a request and demands that none appears; a check
        // without the wait could run ahead of a late one.
        QVERIFY(!m_run->bench().waitForLogLines({QStringLiteral("rx"), QStringLiteral("skip")}, 1, 300));
    }
};

// Gives the test an event loop, which qWaitFor and the process objects need, without asking for a
// display. The moc include below is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestE2ELogFeeds)
#include "tst_e2e_logfeeds.moc"
