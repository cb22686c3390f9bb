// The MQTT output against a real mosquitto started for the test: Home Assistant's discovery configs
// and the availability retained, the state of each poll on its topic, and the readings of a broker's
// absence delivered in order when it comes back (or, past the queue's bound, the newest of them).
#include "feedservice.h"
#include "fieldfeeds.h"
#include "mqttwatcher.h"
#include "sensorliveness.h"
#include "skiporfail.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using feedtest::MqttReceived;
using fieldlog::FieldReading;

namespace {

constexpr int Patience = 30000; // ms; a reconnect waits a second or more
// A broker away this long would, with waits that grow on, be tried again only seconds after its return.
constexpr int AwayMs = 6000;
// A reconnect within 2 s of the broker's return, with room for a slow (sanitised) build.
constexpr int ReconnectBoundMs = 2000 + 1500;

// What the logger's journal shows of a sink: its problem() each time it changes, when not empty.
class JournalLines
{
public:
    explicit JournalLines(const fieldlog::ReadingSink &sink) : m_sink(sink) {}

    // Asked as the logger asks after each write; the lines so far.
    const QStringList &note()
    {
        const QString problem = m_sink.problem();
        if (problem != m_last && !problem.isEmpty())
            m_lines << problem;
        m_last = problem;
        return m_lines;
    }
    bool any(const QString &text) { return note().join('\n').contains(text); }

private:
    const fieldlog::ReadingSink &m_sink;
    QString m_last;
    QStringList m_lines;
};

FieldReading poll(const QString &bus, int address, int index,
                  modbus::Outcome outcome = modbus::Outcome::Normal)
{
    FieldReading reading;
    reading.sensor.bus = bus;
    reading.sensor.address = address;
    reading.timeNs = 1700000000000000000 + qint64(index) * 1000000;
    reading.outcome = outcome;
    if (outcome == modbus::Outcome::Normal) {
        reading.moisturePercent = index;
        reading.temperatureC = 20.5;
        reading.responseMs = 40;
    }
    return reading;
}

QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// The moisture of each state message, a repeat of one already seen left out: QoS 1 delivers at
// least once, and a message whose acknowledgement was lost with the broker comes again.
QList<int> moistureSequence(const QList<MqttReceived> &messages)
{
    QList<int> sequence;
    QSet<QString> seen;
    for (const MqttReceived &message : messages) {
        const QJsonObject state = json(message.payload);
        if (seen.contains(state["time"].toString()))
            continue;
        seen.insert(state["time"].toString());
        sequence.append(state["moisture"].toInt());
    }
    return sequence;
}

// An authority of its own in dir/<name>-ca.crt; with a server certificate for 127.0.0.1 signed by it
// in dir/<name>-server.crt and .key when server is set.
bool makeAuthority(const QString &openssl, const QDir &dir, const QString &name, bool server)
{
    const auto run = [&](const QStringList &arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(openssl, arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            qWarning("openssl %s: %s", qPrintable(arguments.join(' ')), process.readAll().constData());
            return false;
        }
        return true;
    };
    const QString ca = dir.filePath(name + "-ca");
    if (!run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
              "/CN=" + name + " test authority", "-keyout", ca + ".key", "-out", ca + ".crt"}))
        return false;
    if (!server)
        return true;
    const QString cert = dir.filePath(name + "-server");
    const QString extensions = dir.filePath(name + "-server.ext");
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=IP:127.0.0.1\n") < 0)
        return false;
    ext.close();
    return run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", cert + ".key",
                "-out", cert + ".csr"}) &&
           run({"x509", "-req", "-in", cert + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key",
                "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out", cert + ".crt"});
}

} // namespace

class TestFeedsMqtt : public QObject
{
    Q_OBJECT

private:
    QString m_mosquitto;
    std::unique_ptr<QTemporaryDir> m_dir;
    quint16 m_port = 0;
    feedtest::FeedService m_broker;

    fieldlog::MqttOutput settings() const
    {
        fieldlog::MqttOutput output;
        output.host = QStringLiteral("127.0.0.1");
        output.port = m_port;
        output.clientId = QStringLiteral("kt-sensor-test");
        return output;
    }

    // Persistence on: a persistent session's subscription and its waiting messages outlive a restart.
    bool startBroker(const QString &extra = QStringLiteral("allow_anonymous true\n"))
    {
        QString error;
        const bool started = feedtest::startMosquitto(m_broker, m_dir->path(), m_port, &error, extra);
        if (!started)
            qWarning("%s", qPrintable(error));
        return started;
    }

    // One reading written: either it reaches the watcher, or the sink holds it and says why.
    void deliveredOrHeld(fieldlog::ReadingSink &sink, const feedtest::MqttWatcher &watcher, bool delivered,
                         const QString &why)
    {
        sink.write(poll("north", 5, 42));
        if (delivered) {
            QTRY_COMPARE_WITH_TIMEOUT(moistureSequence(watcher.messages()), QList<int>{42}, Patience);
            QCOMPARE(sink.problem(), QString());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(sink.problem().contains(why), Patience);
            QVERIFY2(sink.problem().contains("not reached") && sink.problem().endsWith("; readings are held"),
                     qPrintable(sink.problem()));
            QVERIFY(watcher.messages().isEmpty());
        }
    }

private slots:
    void init()
    {
        m_mosquitto = feedtest::findProgram("mosquitto");
        if (m_mosquitto.isEmpty())
            SKIP_OR_FAIL_UNDER_CI("mosquitto is not installed");
        m_dir = std::make_unique<QTemporaryDir>();
        m_port = feedtest::freePort();
        QVERIFY(m_port != 0);
    }

    void cleanup()
    {
        m_broker.stop();
        m_dir.reset();
    }

    void discoveryStateAndAvailability()
    {
        QVERIFY(startBroker());
        feedtest::MqttWatcher watcher;
        QString error;
        QVERIFY2(watcher.start(m_port, "watcher", {"homeassistant/#", "kt-sensor/#"}, false, &error),
                 qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.subscribed(), Patience);

        auto sink = fieldfeeds::makeMqttSink(settings(), &error);
        QVERIFY2(sink, qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(sink->problem().isEmpty(), Patience);

        // A bus whose name holds a slash and both wildcards keeps the topic at four levels.
        FieldReading answer = poll("north/+#", 3, 23);
        answer.sensor.name = "Bed A";
        sink->write(answer);
        sink->write(poll("north", 4, 1, modbus::Outcome::NoAnswer));

        const QString answerTopic = "kt-sensor/north%2F%2B%23/3/state";
        QTRY_VERIFY_WITH_TIMEOUT(watcher.messages("kt-sensor/north/4/state").size() == 1, Patience);
        QCOMPARE(watcher.messages(answerTopic).size(), 1);
        const QJsonObject state = json(watcher.messages(answerTopic)[0].payload);
        QCOMPARE(state["moisture"].toDouble(), 23.0);
        QCOMPARE(state["temperature"].toDouble(), 20.5);
        QCOMPARE(state["outcome"].toString(), "ok");
        QCOMPARE(state["response_ms"].toDouble(), 40.0);
        QCOMPARE(state["time"].toString(), "2023-11-14T22:13:20.023Z");
        const QJsonObject silent = json(watcher.messages("kt-sensor/north/4/state")[0].payload);
        QCOMPARE(silent["outcome"].toString(), "no_answer");
        QVERIFY(silent["moisture"].isNull());

        // What a Home Assistant that connects later finds: the retained configs and "online",
        // read with the broker's own command-line client.
        QProcess sub;
        sub.start(feedtest::findProgram("mosquitto_sub"),
                  {"-h", "127.0.0.1", "-p", QString::number(m_port), "-v", "-W", "20", "-C", "5", "-t",
                   "homeassistant/#", "-t", "kt-sensor/status"});
        if (!sub.waitForStarted())
            SKIP_OR_FAIL_UNDER_CI("mosquitto_sub is not installed");
        QVERIFY(sub.waitForFinished(30000));
        QCOMPARE(sub.exitCode(), 0);
        QMap<QString, QJsonObject> configs;
        QString status;
        for (const QByteArray &line : sub.readAllStandardOutput().split('\n')) {
            const int space = line.indexOf(' ');
            if (space < 0)
                continue;
            const QString topic = QString::fromUtf8(line.left(space));
            if (topic == "kt-sensor/status")
                status = QString::fromUtf8(line.mid(space + 1));
            else
                configs.insert(topic, json(line.mid(space + 1)));
        }
        QCOMPARE(status, "online");
        // The slash and the wildcards are no characters of an id: replaced, and a hash of the name added.
        const QRegularExpression bedATopic(
            "^homeassistant/sensor/(kt-sensor_north____[0-9a-f]{8}_3)/moisture/config$");
        QString bedA;
        for (const QString &topic : configs.keys())
            if (const auto match = bedATopic.match(topic); match.hasMatch())
                bedA = match.captured(1);
        QVERIFY2(!bedA.isEmpty(), qPrintable(configs.keys().join(' ')));
        QCOMPARE(configs.keys(), QStringList({"homeassistant/sensor/kt-sensor_north_4/moisture/config",
                                              "homeassistant/sensor/kt-sensor_north_4/temperature/config",
                                              "homeassistant/sensor/" + bedA + "/moisture/config",
                                              "homeassistant/sensor/" + bedA + "/temperature/config"}));
        const QJsonObject moisture = configs["homeassistant/sensor/" + bedA + "/moisture/config"];
        QCOMPARE(moisture["state_topic"].toString(), answerTopic);
        QCOMPARE(moisture["device_class"].toString(), "moisture");
        QCOMPARE(moisture["unit_of_measurement"].toString(), "%");
        QCOMPARE(moisture["state_class"].toString(), "measurement");
        QCOMPARE(moisture["availability"][0]["topic"].toString(), "kt-sensor/status");
        QCOMPARE(moisture["availability"][1]["topic"].toString(), "kt-sensor/north%2F%2B%23/3/availability");
        QCOMPARE(moisture["availability_mode"].toString(), "all");
        QCOMPARE(moisture["device"].toObject()["name"].toString(), "Bed A");
        const QJsonObject temperature = configs["homeassistant/sensor/kt-sensor_north_4/temperature/config"];
        QCOMPARE(temperature["device_class"].toString(), "temperature");
        QCOMPARE(temperature["unit_of_measurement"].toString(), "°C");
        QCOMPARE(temperature["device"].toObject()["name"].toString(), "north 4");

        // Each sensor's own availability, retained: online with its first sound answer, offline for a
        // sensor that has not answered at its first sweep, and after three silent sweeps.
        const QString bedAAvailability = "kt-sensor/north%2F%2B%23/3/availability";
        QTRY_VERIFY_WITH_TIMEOUT(watcher.messages(bedAAvailability).size() == 1, Patience);
        QCOMPARE(watcher.messages(bedAAvailability)[0].payload, "online");
        fieldlog::SensorTally four;
        four.sensor = poll("north", 4, 1).sensor;
        sink->sweepDone("north", {four});
        QTRY_VERIFY_WITH_TIMEOUT(watcher.messages("kt-sensor/north/4/availability").size() == 1, Patience);
        QCOMPARE(watcher.messages("kt-sensor/north/4/availability")[0].payload, "offline");
        fieldlog::SensorTally three;
        three.sensor = answer.sensor;
        sink->sweepDone("north/+#", {three}); // the sweep of its sound answer
        for (int sweep = 1; sweep <= fieldfeeds::SilentSweepsUntilGone; ++sweep) {
            sink->write(poll("north/+#", 3, 1, modbus::Outcome::NoAnswer));
            sink->sweepDone("north/+#", {three});
        }
        QTRY_VERIFY_WITH_TIMEOUT(watcher.messages(bedAAvailability).size() == 2, Patience);
        QCOMPARE(watcher.messages(bedAAvailability)[1].payload, "offline");

        // A logger that stops says so before it leaves.
        sink.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.messages("kt-sensor/status").isEmpty() &&
                                     watcher.messages("kt-sensor/status").last().payload == "offline",
                                 Patience);
    }

    void lastWill()
    {
        QVERIFY(startBroker());
        feedtest::MqttWatcher watcher;
        QString error;
        QVERIFY2(watcher.start(m_port, "watcher", {"kt-sensor/status"}, false, &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.subscribed(), Patience);

        QProcess logger;
        logger.start(KT_SINK_PROCESS, {"mqtt", QString::number(m_port)});
        QVERIFY(logger.waitForStarted());
        QVERIFY2(logger.waitForReadyRead(Patience) && logger.readAllStandardOutput().startsWith("connected"),
                 logger.readAllStandardError().constData());
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.messages().isEmpty(), Patience);
        QCOMPARE(watcher.messages().last().payload, "online");

        // Killed, it says nothing; the broker speaks for it.
        logger.kill();
        QVERIFY(logger.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(watcher.messages().last().payload == "offline", Patience);
    }

    void brokerAwayAndBack_data()
    {
        QTest::addColumn<int>("queueLimit");
        QTest::addColumn<int>("writtenWhileAway");
        QTest::addColumn<int>("dropped");
        QTest::newRow("within the bound, all of them") << 100 << 12 << 0;
        QTest::newRow("past the bound, the oldest dropped") << 5 << 12 << 7;
    }

    void brokerAwayAndBack()
    {
        QFETCH(int, queueLimit);
        QFETCH(int, writtenWhileAway);
        QFETCH(int, dropped);

        QVERIFY(startBroker());
        feedtest::MqttWatcher watcher;
        QString error;
        QVERIFY2(watcher.start(m_port, "watcher", {"kt-sensor/+/+/state"}, true, &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.subscribed(), Patience);

        fieldlog::MqttOutput output = settings();
        output.queueLimit = queueLimit;
        auto sink = fieldfeeds::makeMqttSink(output, &error);
        QVERIFY2(sink, qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(sink->problem().isEmpty(), Patience);

        QList<int> expected;
        for (int index = 1; index <= 3; ++index) {
            sink->write(poll("north", 1 + index % 2, index));
            expected << index;
        }
        sink->flush();
        QTRY_COMPARE_WITH_TIMEOUT(moistureSequence(watcher.messages()), expected, Patience);

        // Away for longer than the first waits between attempts add up to, shorter than a summary's.
        JournalLines journal(*sink);
        m_broker.stop();
        QTRY_VERIFY_WITH_TIMEOUT(journal.any("not reached"), Patience);
        const int last = 3 + writtenWhileAway;
        QElapsedTimer away;
        away.start();
        for (int index = 4; index <= last; ++index) {
            sink->write(poll("north", 1 + index % 2, index));
            journal.note();
            if (index > last - (writtenWhileAway - dropped))
                expected << index;
        }
        while (away.elapsed() < AwayMs) {
            QTest::qWait(100);
            journal.note();
        }

        QVERIFY(startBroker());
        QElapsedTimer back;
        back.start();
        QTRY_VERIFY_WITH_TIMEOUT(journal.any("reached again"), Patience);
        sink->flush();
        const qint64 deliveredMs = back.elapsed();
        QVERIFY2(deliveredMs <= ReconnectBoundMs, qPrintable(QString::number(deliveredMs)));
        // In order, so once the last is there everything before it has come.
        QTRY_VERIFY_WITH_TIMEOUT(moistureSequence(watcher.messages()).contains(last), Patience);
        QCOMPARE(moistureSequence(watcher.messages()), expected);

        const QString broker = QStringLiteral("MQTT broker 127.0.0.1:%1").arg(m_port);
        const QString droppedText = dropped > 0
                                        ? QStringLiteral(", %1 dropped, the oldest first: the queue holds %2")
                                              .arg(dropped)
                                              .arg(queueLimit)
                                        : QString();
        const QStringList lines = journal.note();
        QCOMPARE(lines.size(), 2);
        QVERIFY2(QRegularExpression(QStringLiteral("^%1 not reached \\([^)]+\\); readings are held$")
                                        .arg(QRegularExpression::escape(broker)))
                     .match(lines[0])
                     .hasMatch(),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("%1 reached again; %2 held readings are being sent%3")
                               .arg(broker)
                               .arg(writtenWhileAway - dropped)
                               .arg(droppedText));
        // The line that it is back is said once; then all is well again.
        sink->write(poll("north", 1, last + 1));
        QCOMPARE(sink->problem(), QString());
    }

    void login_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right password") << "s3cret" << true;
        QTest::newRow("wrong password") << "guess" << false;
    }

    void login()
    {
        QFETCH(QString, password);
        QFETCH(bool, accepted);

        const QString passwordFile = m_dir->filePath("passwords");
        const int made = QProcess::execute(feedtest::findProgram("mosquitto_passwd"),
                                           {"-c", "-b", passwordFile, "field", "s3cret"});
        if (made < 0)
            SKIP_OR_FAIL_UNDER_CI("mosquitto_passwd is not installed");
        QCOMPARE(made, 0);
        QVERIFY(startBroker("allow_anonymous false\npassword_file " + passwordFile + "\n"));
        feedtest::MqttWatcher watcher;
        QString error;
        QVERIFY2(watcher.start(m_port, "watcher", {"kt-sensor/+/+/state"}, false, &error, "field", "s3cret"),
                 qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.subscribed(), Patience);

        fieldlog::MqttOutput output = settings();
        output.username = "field";
        output.password = password;
        auto sink = fieldfeeds::makeMqttSink(output, &error);
        QVERIFY2(sink, qPrintable(error));
        deliveredOrHeld(*sink, watcher, accepted, "refused");
    }

    void tls_data()
    {
        QTest::addColumn<QString>("authority");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("the authority that signed the broker") << "broker" << true;
        QTest::newRow("another authority") << "stranger" << false;
    }

    void tls()
    {
        QFETCH(QString, authority);
        QFETCH(bool, trusted);

        const QString openssl = feedtest::findProgram("openssl");
        if (openssl.isEmpty())
            SKIP_OR_FAIL_UNDER_CI("openssl is not installed");
        const QDir dir(m_dir->path());
        QVERIFY(makeAuthority(openssl, dir, "broker", true));
        QVERIFY(makeAuthority(openssl, dir, "stranger", false));
        // The sink on a TLS listener, the watcher on a plain one of the same broker.
        const quint16 plainPort = feedtest::freePort();
        QVERIFY(startBroker(QStringLiteral("cafile %1\ncertfile %2\nkeyfile %3\n"
                                           "listener %4 127.0.0.1\nallow_anonymous true\n")
                                .arg(dir.filePath("broker-ca.crt"), dir.filePath("broker-server.crt"),
                                     dir.filePath("broker-server.key"))
                                .arg(plainPort)));
        QVERIFY(m_broker.waitForPort(plainPort));
        feedtest::MqttWatcher watcher;
        QString error;
        QVERIFY2(watcher.start(plainPort, "watcher", {"kt-sensor/+/+/state"}, false, &error),
                 qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.subscribed(), Patience);

        fieldlog::MqttOutput output = settings();
        output.tls = true;
        output.caFile = dir.filePath(authority + "-ca.crt");
        auto sink = fieldfeeds::makeMqttSink(output, &error);
        QVERIFY2(sink, qPrintable(error));
        // Refused by the sink itself: the broker's certificate is not one it can trust.
        deliveredOrHeld(*sink, watcher, trusted, "certificate verify failed");
    }

    void tlsFileMissing()
    {
        fieldlog::MqttOutput output = settings();
        output.tls = true;
        output.caFile = m_dir->filePath("nowhere.crt");
        QString error;
        QVERIFY(!fieldfeeds::makeMqttSink(output, &error));
        QVERIFY2(error.contains("nowhere.crt"), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestFeedsMqtt)
#include "tst_feeds_mqtt.moc"
