// The Prometheus output against a real prometheus-node-exporter started for the test with its
// textfile collector on the test's folder: scraped over HTTP, the metrics are there with their
// values and labels, every bus in the one file, and nothing but the .prom file left in the folder;
// a sensor that went silent loses its values and says it is down; promtool finds nothing to lint.
#include "feedservice.h"
#include "fieldfeeds.h"
#include "sensorliveness.h"
#include "skiporfail.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using fieldlog::FieldReading;
using fieldlog::SensorTally;
using modbus::Outcome;

using feedtest::Labels;
using feedtest::parseExposition;
using feedtest::sampleKey;

namespace {

SensorTally tally(const QString &bus, int address, const QString &name)
{
    SensorTally t;
    t.sensor.bus = bus;
    t.sensor.address = address;
    t.sensor.name = name;
    return t;
}

// A poll as the logger hands it on: to the sink, and counted in the bus's tally.
void addPoll(fieldlog::ReadingSink &sink, SensorTally &t, Outcome outcome,
             std::optional<double> moisture = {}, std::optional<double> temperature = {},
             std::optional<double> responseMs = {})
{
    FieldReading reading;
    reading.sensor = t.sensor;
    reading.timeNs = 1'700'000'000'000'000'000 + qint64(t.requests) * 1'000'000'000;
    reading.outcome = outcome;
    reading.moisturePercent = moisture;
    reading.temperatureC = temperature;
    reading.responseMs = responseMs;
    t.add(reading);
    sink.write(reading);
}

// The tag keys any sensor of the test has. node_exporter gives every sample of a family the same
// label names, an empty value where a sensor has no such tag (which Prometheus takes as absent).
const QStringList TagKeys{"field", "depth"};

Labels sensorLabels(const SensorTally &t)
{
    Labels labels{
        {"bus", t.sensor.bus}, {"address", QString::number(t.sensor.address)}, {"name", t.sensor.name}};
    for (const QString &key : TagKeys) {
        QString value;
        for (const auto &tag : t.sensor.tags)
            if (tag.first == key)
                value = tag.second;
        labels.append({key, value});
    }
    return labels;
}

} // namespace

class TestFeedsPrometheus : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QString m_promtool;
    feedtest::FeedService m_exporter;

    QMap<QString, double> scrape()
    {
        const feedtest::HttpReply reply =
            feedtest::httpRequest("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/metrics").arg(m_port)));
        if (reply.status != 200)
            qWarning("scrape: %d %s", reply.status, qPrintable(reply.error));
        return parseExposition(reply.body);
    }

    // promtool's own parser and linter over the file as written: exit status 0 and nothing said.
    void checkWithPromtool(const QString &path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QProcess promtool;
        promtool.start(m_promtool, {"check", "metrics"});
        QVERIFY(promtool.waitForStarted());
        promtool.write(file.readAll());
        promtool.closeWriteChannel();
        QVERIFY(promtool.waitForFinished(30000));
        const QByteArray said = promtool.readAllStandardOutput() + promtool.readAllStandardError();
        QVERIFY2(promtool.exitStatus() == QProcess::NormalExit && promtool.exitCode() == 0, said.constData());
        QVERIFY2(said.trimmed().isEmpty(), said.constData());
    }

private slots:
    void initTestCase()
    {
        if (feedtest::findProgram("prometheus-node-exporter").isEmpty())
            SKIP_OR_FAIL_UNDER_CI("prometheus-node-exporter is not installed");
        m_promtool = feedtest::findProgram("promtool");
        if (m_promtool.isEmpty())
            SKIP_OR_FAIL_UNDER_CI("promtool (Debian's prometheus) is not installed");
        QVERIFY(m_dir.isValid());
        m_port = feedtest::freePort();
        QString error;
        QVERIFY2(feedtest::startNodeExporter(m_exporter, m_dir.path(), m_port, &error), qPrintable(error));
    }

    void cleanupTestCase() { m_exporter.stop(); }

    void sweepsOfTwoBuses()
    {
        fieldlog::PrometheusOutput output;
        output.path = m_dir.filePath("kt-sensor.prom");
        QString error;
        auto sink = fieldfeeds::makePrometheusSink(output, &error);
        QVERIFY2(sink, qPrintable(error));

        // Label values with a quote, a backslash and a newline, which the exposition escapes.
        SensorTally bedA = tally("north", 3, "bed \"A\" \\ west\nrow");
        bedA.sensor.tags = {{"field", "north \"2\""}, {"depth", "30cm"}};
        addPoll(*sink, bedA, Outcome::Normal, 23.4, 18.5, 30.0);
        addPoll(*sink, bedA, Outcome::Normal, 23.45, 26.0, 50.0);
        addPoll(*sink, bedA, Outcome::WrongCrc, {}, {}, 45.0);
        SensorTally silent = tally("north", 4, {});
        addPoll(*sink, silent, Outcome::NoAnswer);
        addPoll(*sink, silent, Outcome::NoAnswer);
        SensorTally south = tally("south field", 1, "one");
        addPoll(*sink, south, Outcome::Normal, 40.0, -2.5, 20.0);

        sink->sweepDone("north", {bedA, silent});
        sink->sweepDone("south field", {south});
        QCOMPARE(sink->problem(), QString());

        QMap<QString, double> metrics = scrape();
        QCOMPARE(metrics.value(sampleKey("node_textfile_scrape_error", {}), -1), 0.0);
        QCOMPARE(metrics.value(sampleKey("kt_sensor_soil_moisture_ratio", sensorLabels(bedA))), 0.2345);
        QCOMPARE(metrics.value(sampleKey("kt_sensor_soil_temperature_celsius", sensorLabels(bedA))), 26.0);
        // The last poll had a bad CRC: down, its values still there, its last success the poll before.
        QCOMPARE(metrics.value(sampleKey("kt_sensor_up", sensorLabels(bedA)), -1), 0.0);
        QCOMPARE(metrics.value(sampleKey("kt_sensor_last_success_timestamp_seconds", sensorLabels(bedA))),
                 1700000001.0);
        QCOMPARE(metrics.value(sampleKey("kt_sensor_up", sensorLabels(south)), -1), 1.0);
        QCOMPARE(metrics.value(sampleKey("kt_sensor_up", sensorLabels(silent)), -1), 0.0);
        QVERIFY(
            !metrics.contains(sampleKey("kt_sensor_last_success_timestamp_seconds", sensorLabels(silent))));
        QCOMPARE(metrics.value(sampleKey("kt_sensor_soil_moisture_ratio", sensorLabels(south))), 0.4);
        QCOMPARE(metrics.value(sampleKey("kt_sensor_soil_temperature_celsius", sensorLabels(south))), -2.5);
        QVERIFY(!metrics.contains(sampleKey("kt_sensor_soil_moisture_ratio", sensorLabels(silent))));

        const auto requests = [&](const SensorTally &t, const QString &outcome) {
            return metrics.value(sampleKey("kt_sensor_requests_total",
                                           sensorLabels(t) << qMakePair(QString("outcome"), outcome)),
                                 -1);
        };
        QCOMPARE(requests(bedA, "ok"), 2.0);
        QCOMPARE(requests(bedA, "bad_crc"), 1.0);
        QCOMPARE(requests(bedA, "no_answer"), 0.0);
        QCOMPARE(requests(silent, "no_answer"), 2.0);
        QCOMPARE(requests(south, "ok"), 1.0);
        QCOMPARE(metrics.value(sampleKey("kt_sensor_response_seconds_sum", sensorLabels(bedA))), 0.125);
        QCOMPARE(metrics.value(sampleKey("kt_sensor_response_seconds_count", sensorLabels(bedA))), 3.0);
        QCOMPARE(metrics.value(sampleKey("kt_sensor_response_seconds_count", sensorLabels(silent)), -1), 0.0);

        // The next sweep of one bus replaces its figures and leaves the other bus's as they were.
        addPoll(*sink, bedA, Outcome::Normal, 30.0, 20.0, 40.0);
        sink->sweepDone("north", {bedA, silent});
        metrics = scrape();
        QCOMPARE(metrics.value(sampleKey("kt_sensor_soil_moisture_ratio", sensorLabels(bedA))), 0.3);
        QCOMPARE(requests(bedA, "ok"), 3.0);
        QCOMPARE(metrics.value(sampleKey("kt_sensor_soil_moisture_ratio", sensorLabels(south))), 0.4);
        checkWithPromtool(output.path);

        // South stops answering: up at 0 at once, its values gone after three silent sweeps.
        for (int sweep = 1; sweep <= fieldfeeds::SilentSweepsUntilGone; ++sweep) {
            addPoll(*sink, south, Outcome::NoAnswer);
            sink->sweepDone("south field", {south});
            metrics = scrape();
            QCOMPARE(metrics.value(sampleKey("kt_sensor_up", sensorLabels(south)), -1), 0.0);
            QCOMPARE(metrics.contains(sampleKey("kt_sensor_soil_moisture_ratio", sensorLabels(south))),
                     sweep < fieldfeeds::SilentSweepsUntilGone);
            QCOMPARE(metrics.contains(sampleKey("kt_sensor_soil_temperature_celsius", sensorLabels(south))),
                     sweep < fieldfeeds::SilentSweepsUntilGone);
        }
        QCOMPARE(metrics.value(sampleKey("kt_sensor_last_success_timestamp_seconds", sensorLabels(south))),
                 1700000000.0);
        QCOMPARE(requests(south, "no_answer"), double(fieldfeeds::SilentSweepsUntilGone));
        QCOMPARE(metrics.value(sampleKey("node_textfile_scrape_error", {}), -1), 0.0);
        checkWithPromtool(output.path);

        // Written by rename: no temporary file stays behind for the collector to trip over.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"kt-sensor.prom"});
    }

    void refusedSettings_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("complaint");
        QTest::newRow("no path") << ""
                                 << "needs the path";
        QTest::newRow("not a .prom file") << "metrics.txt"
                                          << ".prom";
        QTest::newRow("folder missing") << "missing/kt.prom"
                                        << "no such folder";
    }

    void refusedSettings()
    {
        QFETCH(QString, path);
        QFETCH(QString, complaint);
        fieldlog::PrometheusOutput output;
        output.path = path.isEmpty() ? path : m_dir.filePath(path);
        QString error;
        QVERIFY(!fieldfeeds::makePrometheusSink(output, &error));
        QVERIFY2(error.contains(complaint), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestFeedsPrometheus)
#include "tst_feeds_prometheus.moc"
