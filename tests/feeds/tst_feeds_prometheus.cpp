// The Prometheus output against a real prometheus-node-exporter started for the test with its
// textfile collector on the test's folder: scraped over HTTP, the metrics are there with their
// values and labels, every bus in the one file, and nothing but the .prom file left in the folder.
#include "feedservice.h"
#include "fieldfeeds.h"
#include "skiporfail.h"

#include <QDir>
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

void addPoll(SensorTally &t, Outcome outcome, std::optional<double> moisture = {},
             std::optional<double> temperature = {}, std::optional<double> responseMs = {})
{
    FieldReading reading;
    reading.sensor = t.sensor;
    reading.outcome = outcome;
    reading.moisturePercent = moisture;
    reading.temperatureC = temperature;
    reading.responseMs = responseMs;
    t.add(reading);
}

Labels sensorLabels(const SensorTally &t)
{
    return {{"bus", t.sensor.bus}, {"address", QString::number(t.sensor.address)}, {"name", t.sensor.name}};
}

} // namespace

class TestFeedsPrometheus : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    feedtest::FeedService m_exporter;

    QMap<QString, double> scrape()
    {
        const feedtest::HttpReply reply =
            feedtest::httpRequest("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/metrics").arg(m_port)));
        if (reply.status != 200)
            qWarning("scrape: %d %s", reply.status, qPrintable(reply.error));
        return parseExposition(reply.body);
    }

private slots:
    void initTestCase()
    {
        if (feedtest::findProgram("prometheus-node-exporter").isEmpty())
            SKIP_OR_FAIL_UNDER_CI("prometheus-node-exporter is not installed");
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
        addPoll(bedA, Outcome::Normal, 23.4, 18.5, 30.0);
        addPoll(bedA, Outcome::Normal, 25.0, 19.0, 50.0);
        addPoll(bedA, Outcome::WrongCrc, {}, {}, 45.0);
        SensorTally silent = tally("north", 4, {});
        addPoll(silent, Outcome::NoAnswer);
        addPoll(silent, Outcome::NoAnswer);
        SensorTally south = tally("south field", 1, "one");
        addPoll(south, Outcome::Normal, 40.0, -2.5, 20.0);

        sink->sweepDone("north", {bedA, silent});
        sink->sweepDone("south field", {south});
        QCOMPARE(sink->problem(), QString());

        QMap<QString, double> metrics = scrape();
        QCOMPARE(metrics.value(sampleKey("node_textfile_scrape_error", {}), -1), 0.0);
        QCOMPARE(metrics.value(sampleKey("kt_sensor_soil_moisture_ratio", sensorLabels(bedA))), 0.25);
        QCOMPARE(metrics.value(sampleKey("kt_sensor_soil_temperature_celsius", sensorLabels(bedA))), 19.0);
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
        addPoll(bedA, Outcome::Normal, 30.0, 20.0, 40.0);
        sink->sweepDone("north", {bedA, silent});
        metrics = scrape();
        QCOMPARE(metrics.value(sampleKey("kt_sensor_soil_moisture_ratio", sensorLabels(bedA))), 0.3);
        QCOMPARE(requests(bedA, "ok"), 3.0);
        QCOMPARE(metrics.value(sampleKey("kt_sensor_soil_moisture_ratio", sensorLabels(south))), 0.4);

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
