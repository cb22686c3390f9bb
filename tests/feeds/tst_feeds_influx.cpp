// The InfluxDB output against a real influxd started for the test: each line the sink writes to its
// file is posted to /write and read back with a query, names, tags and values as they went in,
// including names with a space, a comma and an equals sign.
#include "feedservice.h"
#include "fieldfeeds.h"
#include "skiporfail.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using fieldlog::FieldReading;

// Lets a whole reading be the type of a test table's column, filled in roundTrip_data() and taken
// out again by QFETCH.
Q_DECLARE_METATYPE(FieldReading)

namespace {

// An empty optional stands for a value the poll did not yield, which is not the same as 0.0.
FieldReading poll(const QString &bus, int address, const QString &name, qint64 timeNs,
                  modbus::Outcome outcome, std::optional<double> moisture, std::optional<double> temperature,
                  std::optional<double> responseMs, const QList<QPair<QString, QString>> &tags = {})
{
    FieldReading reading;
    reading.sensor.bus = bus;
    reading.sensor.address = address;
    reading.sensor.name = name;
    reading.sensor.tags = tags;
    reading.timeNs = timeNs;
    reading.outcome = outcome;
    reading.moisturePercent = moisture;
    reading.temperatureC = temperature;
    reading.responseMs = responseMs;
    return reading;
}

// An empty optional becomes JSON null, which is how a field without a value reads in roundTrip():
// the row there is not const, so its [] gives null for an absent column too.
QJsonValue optional(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

} // namespace

class TestFeedsInflux : public QObject
{
    Q_OBJECT

private:
    // Declared first and so destroyed last: the folder outlives the sink and the influxd that work
    // in it.
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    feedtest::FeedService m_influxd;
    std::unique_ptr<fieldlog::ReadingSink> m_sink;
    QString m_linesPath;

    QUrl url(const QString &path, const QList<QPair<QString, QString>> &query) const
    {
        return feedtest::localUrl(m_port, path, query);
    }

private slots:
    void initTestCase()
    {
        // A skip or failure here keeps every test function from running,
        // standardOutputLineByLine() included, though that one needs no influxd.
        if (feedtest::findProgram("influxd").isEmpty())
            SKIP_OR_FAIL_UNDER_CI("influxd is not installed");
        QVERIFY(m_dir.isValid());
        m_port = feedtest::freePort();
        QString error;
        QVERIFY2(feedtest::startInfluxd(m_influxd, m_dir.path(), m_port, "soildata", &error),
                 qPrintable(error));

        m_linesPath = m_dir.filePath("lines.txt");
        fieldlog::InfluxOutput output;
        output.path = m_linesPath;
        m_sink = fieldfeeds::makeInfluxSink(output, &error);
        QVERIFY2(m_sink, qPrintable(error));
    }

    void cleanupTestCase()
    {
        m_sink.reset();
        m_influxd.stop();
    }

    void roundTrip_data()
    {
        using modbus::Outcome;
        QTest::addColumn<FieldReading>("reading");
        // Each row takes the next nanosecond, so a query by time finds that row alone. The odd
        // digits also show up lost precision: doubles of this size lie 256 apart, and all seven
        // times would round to 1700000000000000000.
        qint64 time = 1700000000000000001;
        QTest::newRow("plain names") << poll("north", 3, "bed1", time++, Outcome::Normal, 23.4, 18.25, 41.5);
        QTest::newRow("name with space, comma, equals")
            << poll("north", 4, "bed A, row=2", time++, Outcome::Normal, 0.5, -3.0, 38.0);
        QTest::newRow("bus with space and comma")
            << poll("north field, east", 5, {}, time++, Outcome::Normal, 100.0, 45.5, 60.25);
        QTest::newRow("configured tag keys and values to escape")
            << poll("south", 6, "bed=B", time++, Outcome::Normal, 12.0, 9.75, 33.0,
                    {{"crop type", "winter wheat"}, {"plot,row=1", "a=b, c"}});
        QTest::newRow("chinese name")
            << poll("北区", 7, "一号 田", time++, Outcome::Normal, 30.0, 21.0, 40.0);
        // With no measurement at all the outcome is the one field left, and a line without a field
        // would not be accepted by InfluxDB.
        QTest::newRow("no answer") << poll("south", 8, "bed C", time++, Outcome::NoAnswer, {}, {}, {});
        QTest::newRow("bad crc, response time only")
            << poll("south", 9, {}, time++, Outcome::WrongCrc, {}, {}, 44.5);
    }

    void roundTrip()
    {
        QFETCH(FieldReading, reading);
        m_sink->write(reading);
        QCOMPARE(m_sink->problem(), QString());

        // The line as the file holds it after the write, without a flush asked for.
        QFile file(m_linesPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // All rows share one sink and one file, so the newest line is the one wanted. A closing
        // newline leaves an empty last part: after the first row "A\n" splits into "A" and "", and
        // size - 2 is index 0. A half-written line would leave a last part that is not empty.
        const QList<QByteArray> lines = file.readAll().split('\n');
        QVERIFY(lines.size() >= 2 && lines.last().isEmpty());
        const QByteArray line = lines[lines.size() - 2];

        const feedtest::HttpReply written =
            feedtest::httpRequest("POST", url("/write", {{"db", "soildata"}, {"precision", "ns"}}), line);
        QVERIFY2(written.status == 204, (line + " -> " + written.body).constData());

        const QString query = QStringLiteral("SELECT * FROM soil WHERE time = %1").arg(reading.timeNs);
        // With epoch=ns the time comes back as an integer; without it InfluxDB answers with a date
        // text.
        const feedtest::HttpReply read =
            feedtest::httpRequest("GET", url("/query", {{"db", "soildata"}, {"epoch", "ns"}, {"q", query}}));
        QVERIFY2(read.status == 200, read.body.constData());
        // A query can fail or match nothing and still have status 200. The lookups then end in an
        // empty object, and the comparison of the series name fails.
        const QJsonObject series =
            QJsonDocument::fromJson(read.body).object()["results"][0]["series"][0].toObject();
        QCOMPARE(series["name"].toString(), "soil");
        const QJsonArray columns = series["columns"].toArray();
        const QJsonArray rows = series["values"].toArray();
        QCOMPARE(rows.size(), 1);
        QJsonObject row;
        // Names and values come as two parallel arrays, so they are paired by index and the checks
        // need not know the column order.
        for (int i = 0; i < columns.size(); ++i)
            row.insert(columns[i].toString(), rows[0][i]);

        QCOMPARE(row["time"].toInteger(), reading.timeNs);
        QCOMPARE(row["bus"].toString(), reading.sensor.bus);
        // InfluxDB keeps tags as text, so the address returns as "3" and not as a number.
        QCOMPARE(row["address"].toString(), QString::number(reading.sensor.address));
        // Line protocol has no empty tag values, so a sensor without a name must come back without
        // the tag.
        if (reading.sensor.name.isEmpty())
            QVERIFY(row["name"].isNull());
        else
            QCOMPARE(row["name"].toString(), reading.sensor.name);
        for (const auto &[key, value] : reading.sensor.tags)
            QCOMPARE(row[key].toString(), value);
        QCOMPARE(row["moisture_percent"], optional(reading.moisturePercent));
        QCOMPARE(row["temperature_c"], optional(reading.temperatureC));
        QCOMPARE(row["response_ms"], optional(reading.responseMs));
        QCOMPARE(row["outcome"].toString(), fieldlog::outcomeKey(reading.outcome));
    }

    // What Telegraf's execd input sees: each line on standard output as soon as it is written,
    // not when a buffer fills or the program ends.
    void standardOutputLineByLine()
    {
        QProcess logger;
        logger.start(KT_SINK_PROCESS, {"influx"});
        QVERIFY(logger.waitForStarted());
        QByteArray received;
        QDeadlineTimer deadline(30000);
        // A read may end in the middle of a line, so newlines are counted over all that has been
        // received. The short waits let the deadline and the end of the process be noticed.
        while (received.count('\n') < 2 && !deadline.hasExpired() && logger.state() == QProcess::Running) {
            logger.waitForReadyRead(1000);
            received += logger.readAllStandardOutput();
        }
        // Still running, so the lines cannot have come from a buffer emptied at exit.
        QCOMPARE(logger.state(), QProcess::Running);
        QCOMPARE(received,
                 "soil,bus=north,address=3 moisture_percent=23.5,outcome=\"ok\" 1700000000000000000\n"
                 "soil,bus=north,address=3 outcome=\"no_answer\" 1700000001000000000\n");
        logger.kill();
        logger.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestFeedsInflux)
#include "tst_feeds_influx.moc"
