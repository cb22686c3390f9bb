// What the field feeds write, without the systems that read it: the line protocol's escaping, the
// Prometheus exposition, the MQTT topics, state and discovery configs.
#include "influxline.h"
#include "mqttmessages.h"
#include "prometheustext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <limits>

using fieldlog::FieldReading;
using fieldlog::SensorId;
using fieldlog::SensorTally;
using modbus::Outcome;

// Checks the exact text the three feeds produce from the same kind of reading, with no broker,
// database or scraper running. Readings are built by sensor() and reading() and go straight into
// the formatting functions, most of them through data tables. The Prometheus part also keeps
// state: a tally and a liveness book take in the same polls, sweep ends are reported to the book,
// and the text is rendered again after each step to see which samples come and go. The escaping
// tests matter to the larger ones, since names and tags given by the user end up inside topics,
// labels and line protocol keys.
Q_DECLARE_METATYPE(fieldfeeds::InfluxPart)

namespace {

// Name and tags may be left out, which gives a sensor identified by bus and address alone.
SensorId sensor(const QString &bus, int address, const QString &name = {},
                const QList<QPair<QString, QString>> &tags = {})
{
    SensorId id;
    id.bus = bus;
    id.address = address;
    id.name = name;
    id.tags = tags;
    return id;
}

// An empty optional means the poll brought no such value. It is not the same as 0.0, which is a
// real measurement and has to appear in the output.
FieldReading reading(const SensorId &id, qint64 timeNs, Outcome outcome, std::optional<double> moisture,
                     std::optional<double> temperature, std::optional<double> responseMs)
{
    FieldReading r;
    r.sensor = id;
    r.timeNs = timeNs;
    r.outcome = outcome;
    r.moisturePercent = moisture;
    r.temperatureC = temperature;
    r.responseMs = responseMs;
    return r;
}

// The sample lines of an exposition, each with the family whose TYPE line stands above it.
QList<QPair<QString, QString>> samplesUnderFamilies(const QString &text)
{
    // Takes the third word of a TYPE line as the family, so "# TYPE kt_sensor_up gauge" gives
    // kt_sensor_up for the samples that follow. HELP lines are skipped and leave the family as it
    // was.
    QList<QPair<QString, QString>> samples;
    // Stays empty until the first TYPE line, so a sample written before any TYPE fails the
    // caller's prefix check.
    QString family;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("# TYPE ")))
            family = line.section(u' ', 2, 2);
        else if (!line.startsWith(u'#'))
            samples.append({family, line});
    }
    return samples;
}

} // namespace

class TestFieldFeedsText : public QObject
{
    Q_OBJECT

private slots:
    void influxEscape_data()
    {
        using fieldfeeds::InfluxPart;
        // What needs a backslash depends on where the text stands: comma and space in a
        // measurement, the equals sign as well in a key, but quote and backslash in a string
        // value. One rule for all three would corrupt some of them.
        QTest::addColumn<QString>("text");
        QTest::addColumn<InfluxPart>("part");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain name") << "north" << InfluxPart::Key << "north";
        QTest::newRow("measurement comma and space")
            << "soil moisture,x" << InfluxPart::Measurement << "soil\\ moisture\\,x";
        QTest::newRow("measurement keeps equals and quote")
            << "a=\"b\"" << InfluxPart::Measurement << "a=\"b\"";
        QTest::newRow("tag comma, equals, space") << "bed 1,row=2" << InfluxPart::Key << "bed\\ 1\\,row\\=2";
        QTest::newRow("tag keeps quote and backslash") << "a\"b\\c" << InfluxPart::Key << "a\"b\\c";
        // A newline ends a point in the line protocol, so it cannot be kept. It turns into a space
        // first and is then escaped like one, which gives a backslash and a space.
        QTest::newRow("tag newline becomes a space") << "bed\nA" << InfluxPart::Key << "bed\\ A";
        QTest::newRow("string quote and backslash")
            << "say \"hi\" \\o/" << InfluxPart::StringValue << "say \\\"hi\\\" \\\\o/";
        QTest::newRow("string keeps comma, equals, space") << "a, b=c" << InfluxPart::StringValue << "a, b=c";
        QTest::newRow("chinese unchanged") << "北区 1号" << InfluxPart::Key << "北区\\ 1号";
    }

    void influxEscape()
    {
        QFETCH(QString, text);
        QFETCH(fieldfeeds::InfluxPart, part);
        QFETCH(QString, escaped);
        QCOMPARE(fieldfeeds::influxEscape(text, part), escaped);
    }

    void influxLine_data()
    {
        QTest::addColumn<FieldReading>("poll");
        QTest::addColumn<QString>("line");
        QTest::newRow("every value") << reading(sensor("north", 3, "bed A", {{"crop", "wheat"}}),
                                                1700000000123456789, Outcome::Normal, 23.4, 18.25, 41.5)
                                     << "soil,bus=north,address=3,name=bed\\ A,crop=wheat "
                                        "moisture_percent=23.4,temperature_c=18.25,response_ms=41.5,outcome="
                                        "\"ok\" 1700000000123456789\n";
        // Missing values leave out their fields entirely, and a missing name leaves out its tag.
        // The outcome is still written, so the point keeps the one field the line protocol
        // requires.
        QTest::newRow("no answer, no name")
            << reading(sensor("north", 7), 1700000000000000000, Outcome::NoAnswer, {}, {}, {})
            << "soil,bus=north,address=7 outcome=\"no_answer\" 1700000000000000000\n";
        // 38.0 is written as 38 without a trailing i, which the line protocol still reads as a
        // float, the same type as 41.5 in the first row.
        QTest::newRow("bad crc keeps its response time")
            << reading(sensor("south", 12), 1700000001000000000, Outcome::WrongCrc, {}, {}, 38.0)
            << "soil,bus=south,address=12 response_ms=38,outcome=\"bad_crc\" 1700000001000000000\n";
        // A second bus tag would give the point a duplicate key, and the line protocol has no
        // empty tag values. The moisture of 0.0 must come out as 0 and not vanish as if it were
        // missing.
        QTest::newRow("configured tags: bus not taken twice, an empty one left out")
            << reading(sensor("a b", 1, {}, {{"bus", "other"}, {"site", "x,y"}, {"row", ""}}), 5,
                       Outcome::Normal, 0.0, -4.5, {})
            << "soil,bus=a\\ b,address=1,site=x\\,y moisture_percent=0,temperature_c=-4.5,outcome=\"ok\" 5\n";
    }

    void influxLine()
    {
        QFETCH(FieldReading, poll);
        QFETCH(QString, line);
        QCOMPARE(QString::fromUtf8(fieldfeeds::influxLine(poll)), line);
    }

    void prometheusLabelValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << "north"
                               << "north";
        QTest::newRow("quote") << "bed \"A\""
                               << "bed \\\"A\\\"";
        // The backslash has to be escaped too, or a reader could take the one in front of "field"
        // as the start of an escape sequence.
        QTest::newRow("backslash") << "C:\\field"
                                   << "C:\\\\field";
        QTest::newRow("newline") << "two\nlines"
                                 << "two\\nlines";
        QTest::newRow("comma and equals stay") << "a,b=c"
                                               << "a,b=c";
    }

    void prometheusLabelValue()
    {
        QFETCH(QString, value);
        QFETCH(QString, escaped);
        QCOMPARE(fieldfeeds::prometheusLabelValue(value), escaped);
    }

    // The exposition as the sink makes it: every poll goes to the tally and the liveness book, and
    // each sweep's end to the book.
    void prometheusText()
    {
        fieldfeeds::LivenessBook book;
        SensorTally answering;
        answering.sensor = sensor("south", 3, "bed \"A\"", {{"field", "west"}, {"soil-type", "loam \"x\""}});
        SensorTally silent;
        silent.sensor = sensor("north", 9);
        // Tally and book must see the same polls: the tally supplies the values and counts, the
        // book decides whether the values are still shown.
        const auto poll = [&](SensorTally &t, const FieldReading &r) {
            t.add(r);
            book.polled(r);
        };
        // 23.45 % and 26.00 °C: binary noise as doubles (0.2345 is not 23.45 / 100), exact as text.
        poll(answering,
             reading(answering.sensor, 1'700'000'000'123'456'789, Outcome::Normal, 23.45, 26.00, 30.0));
        // This failure comes after the good answer, so the checks below can tell what a failed
        // poll changes (up, the counters) from what it leaves alone (values, last success).
        poll(answering, reading(answering.sensor, 1'700'000'002'000'000'000, Outcome::NoAnswer, {}, {}, {}));
        poll(silent, reading(silent.sensor, 1'700'000'002'500'000'000, Outcome::NoAnswer, {}, {}, {}));
        book.sweepDone("south", {answering});
        book.sweepDone("north", {silent});

        // Renders from the current tallies and book on each call, so the later steps see their own
        // changes. South is passed first although north is expected first in the text.
        const auto exposition = [&] {
            return QString::fromUtf8(
                fieldfeeds::prometheusText({{"south", {{answering, book.of(answering.sensor)}}},
                                            {"north", {{silent, book.of(silent.sensor)}}}}));
        };
        const QString text = exposition();
        // The closing brace is left off so that a check can end the label set with "}" or go on
        // with another label such as outcome. The tag soil-type is expected as soil_type, since a
        // label name cannot hold a dash.
        const QString south = QStringLiteral("{bus=\"south\",address=\"3\",name=\"bed "
                                             "\\\"A\\\"\",field=\"west\",soil_type=\"loam \\\"x\\\"\"");
        const QString north = QStringLiteral("{bus=\"north\",address=\"9\",name=\"\"");
        const QStringList lines = text.split(u'\n');
        // Compared as a whole line, so a value with extra digits such as 0.23450000000000001 would
        // fail.
        QVERIFY2(lines.contains("kt_sensor_soil_moisture_ratio" + south + "} 0.2345"), qPrintable(text));
        QVERIFY(lines.contains("kt_sensor_soil_temperature_celsius" + south + "} 26.00"));
        // The last poll failed: down, though its values stay until the sweeps run out.
        QVERIFY(lines.contains("kt_sensor_up" + south + "} 0"));
        // The nanosecond time 1700000000123456789 becomes seconds with three decimals, and the
        // failed poll two seconds later does not move it.
        QVERIFY(lines.contains("kt_sensor_last_success_timestamp_seconds" + south + "} 1700000000.123"));
        QVERIFY(lines.contains("kt_sensor_requests_total" + south + ",outcome=\"ok\"} 1"));
        QVERIFY(lines.contains("kt_sensor_requests_total" + south + ",outcome=\"no_answer\"} 1"));
        // Outcomes that have not occurred are written as 0, so the series exists before its first
        // event and a later increase can be seen from the start.
        QVERIFY(lines.contains("kt_sensor_requests_total" + south + ",outcome=\"bad_crc\"} 0"));
        QVERIFY(lines.contains("kt_sensor_requests_total" + north + ",outcome=\"no_answer\"} 1"));
        // 30 ms becomes 0.03 s. The unanswered poll has no response time and adds to neither sum
        // nor count, so an average taken from the two is not pulled down by timeouts.
        QVERIFY(lines.contains("kt_sensor_response_seconds_sum" + south + "} 0.03"));
        QVERIFY(lines.contains("kt_sensor_response_seconds_count" + south + "} 1"));
        QVERIFY(lines.contains("kt_sensor_response_seconds_count" + north + "} 0"));
        QVERIFY(lines.contains("kt_sensor_up" + north + "} 0"));
        // A sensor that never answered has no value to show and no time of a success.
        QVERIFY(!text.contains("kt_sensor_soil_moisture_ratio" + north));
        QVERIFY(!text.contains("kt_sensor_soil_temperature_celsius" + north));
        QVERIFY(!text.contains("kt_sensor_last_success_timestamp_seconds" + north));

        // Each family once, with HELP and TYPE, and every sample under its own family.
        const QStringList families{"kt_sensor_soil_moisture_ratio",
                                   "kt_sensor_soil_temperature_celsius",
                                   "kt_sensor_up",
                                   "kt_sensor_last_success_timestamp_seconds",
                                   "kt_sensor_requests_total",
                                   "kt_sensor_response_seconds"};
        for (const QString &family : families) {
            // The space after the name makes this match the whole name; without it a TYPE line for
            // kt_sensor_response_seconds_sum would be counted as well.
            QCOMPARE(text.count("# TYPE " + family + ' '), 1);
            QCOMPARE(text.count("# HELP " + family + ' '), 1);
        }
        QVERIFY(text.contains("# TYPE kt_sensor_response_seconds summary\n"));
        QVERIFY(text.contains("# TYPE kt_sensor_requests_total counter\n"));
        // The summary's samples carry _sum and _count after the family name, so those two endings
        // are accepted besides the plain name.
        for (const auto &[family, sample] : samplesUnderFamilies(text))
            QVERIFY2(sample.startsWith(family + '{') || sample.startsWith(family + "_sum{") ||
                         sample.startsWith(family + "_count{"),
                     qPrintable(sample));
        // Buses in name order.
        QVERIFY(text.indexOf("kt_sensor_requests_total" + north) <
                text.indexOf("kt_sensor_requests_total" + south));

        // The first sweep had a sound answer in it; three silent ones after it and the values go, the
        // time of the last success stays.
        for (int sweep = 0; sweep < fieldfeeds::SilentSweepsUntilGone; ++sweep) {
            // Checked before each silent sweep is reported, so the values must last through all
            // but the final one and vanish neither early nor late.
            QVERIFY(exposition().contains("kt_sensor_soil_moisture_ratio" + south));
            // No poll is fed in between: a sweep counts as silent because no sound answer reached
            // the book since the last sweep end.
            book.sweepDone("south", {answering});
        }
        const QString gone = exposition();
        QVERIFY2(!gone.contains("kt_sensor_soil_moisture_ratio" + south), qPrintable(gone));
        QVERIFY(!gone.contains("kt_sensor_soil_temperature_celsius" + south));
        // The newline at the end rules out further digits, as the whole-line comparison did above.
        QVERIFY(gone.contains("kt_sensor_last_success_timestamp_seconds" + south + "} 1700000000.123\n"));
        // One sound answer brings them back at once, before its sweep ends.
        poll(answering,
             reading(answering.sensor, 1'700'000'100'000'000'000, Outcome::Normal, 0.05, -3.5, 30.0));
        // Rendered with no sweepDone() since the answer, so the return cannot depend on a sweep
        // having ended. 0.05 % gives the ratio 0.0005.
        const QString back = exposition();
        QVERIFY(back.contains("kt_sensor_soil_moisture_ratio" + south + "} 0.0005\n"));
        QVERIFY(back.contains("kt_sensor_soil_temperature_celsius" + south + "} -3.50\n"));
        QVERIFY(back.contains("kt_sensor_up" + south + "} 1\n"));
    }

    void fixedDecimal_data()
    {
        // The number is given as a whole count of its last decimal place, so 2345 with 4 decimals
        // is 0.2345. Working on integers keeps binary rounding out of the text.
        QTest::addColumn<qint64>("units");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("ratio 23.45 %") << qint64(2345) << 4 << "0.2345";
        QTest::newRow("ratio 100 %") << qint64(10000) << 4 << "1.0000";
        QTest::newRow("ratio 0.01 %") << qint64(1) << 4 << "0.0001";
        QTest::newRow("ratio 0") << qint64(0) << 4 << "0.0000";
        QTest::newRow("26.00 C") << qint64(2600) << 2 << "26.00";
        // Dividing -5 by 100 gives 0 as the whole part, which has no sign, so the minus must be
        // written separately or the result would read 0.05.
        QTest::newRow("-0.05 C") << qint64(-5) << 2 << "-0.05";
        QTest::newRow("-40.00 C") << qint64(-4000) << 2 << "-40.00";
        QTest::newRow("seconds and ms") << qint64(1700000000123) << 3 << "1700000000.123";
        QTest::newRow("no decimals") << qint64(-7) << 0 << "-7";
        // The smallest qint64 has no positive counterpart, so simply negating it to print the
        // digits would overflow.
        QTest::newRow("smallest qint64") << std::numeric_limits<qint64>::min() << 0 << "-9223372036854775808";
    }

    void fixedDecimal()
    {
        QFETCH(qint64, units);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(fieldfeeds::fixedDecimal(units, decimals), text);
    }

    void prometheusTagLabel_data()
    {
        QTest::addColumn<QString>("key");
        // An empty label means that the tag is left out of the exposition.
        QTest::addColumn<QString>("label");
        QTest::newRow("plain") << "field"
                               << "field";
        QTest::newRow("dash and dot") << "soil-type.v2"
                                      << "soil_type_v2";
        // A label name may not start with a digit, so an underscore is put in front and the digit
        // is kept.
        QTest::newRow("leading digit") << "2nd"
                                       << "_2nd";
        QTest::newRow("non-ASCII") << "tiefe_Ä"
                                   << "tiefe__";
        QTest::newRow("ours: bus") << "bus"
                                   << "";
        QTest::newRow("ours: name") << "name"
                                    << "";
        QTest::newRow("ours: outcome") << "outcome"
                                       << "";
        QTest::newRow("summary's quantile") << "quantile"
                                            << "";
        QTest::newRow("reserved __") << "__name__"
                                     << "";
        // The dash is replaced first, giving __x, and only then is the reserved prefix seen.
        // Checking the key before the replacement would let this one through.
        QTest::newRow("becomes reserved") << "-_x"
                                          << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void prometheusTagLabel()
    {
        QFETCH(QString, key);
        QFETCH(QString, label);
        QCOMPARE(fieldfeeds::prometheusTagLabel(key), label);
    }

    // Tags that clash with ours or with each other: ours win, then the first one given.
    void prometheusTagClashes()
    {
        SensorTally t;
        // bus is dropped in favour of the real bus, and soil-type and soil_type both become
        // soil_type, where the first value, loam, stays. Prometheus does not accept a label name
        // twice in one sample.
        t.sensor =
            sensor("b", 1, "n", {{"bus", "other"}, {"soil-type", "loam"}, {"soil_type", "clay"}, {"x", "1"}});
        // Neither tally nor liveness has seen a poll here, and the sensor is still listed, with up
        // at 0.
        const QString text = QString::fromUtf8(fieldfeeds::prometheusText({{"b", {{t, {}}}}}));
        QVERIFY2(
            text.contains("kt_sensor_up{bus=\"b\",address=\"1\",name=\"n\",soil_type=\"loam\",x=\"1\"} 0\n"),
            qPrintable(text));
    }

    void topicLevel_data()
    {
        // Slash, plus and hash have a meaning in MQTT topics and filters, so they are
        // percent-encoded. The percent sign is encoded too; otherwise the names "a/b" and "a%2Fb"
        // would end up as the same level.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("level");
        QTest::newRow("plain") << "north-field_1"
                               << "north-field_1";
        QTest::newRow("slash") << "site/north"
                               << "site%2Fnorth";
        QTest::newRow("wildcards") << "a+b#"
                                   << "a%2Bb%23";
        QTest::newRow("percent itself") << "50%"
                                        << "50%25";
        QTest::newRow("space and chinese stay") << "北区 1"
                                                << "北区 1";
    }

    void topicLevel()
    {
        QFETCH(QString, name);
        QFETCH(QString, level);
        QCOMPARE(fieldfeeds::topicLevel(name), level);
        // Default settings, so the expected prefix kt-sensor below is the default one.
        fieldlog::MqttOutput settings;
        const QString topic = fieldfeeds::stateTopic(settings, sensor(name, 4));
        QCOMPARE(topic, "kt-sensor/" + level + "/4/state");
        // Prefix, bus, address and state make four levels and three slashes; a slash in the bus
        // name must not add a fifth.
        QCOMPARE(topic.count(u'/'), 3);
    }

    void discoveryId_data()
    {
        QTest::addColumn<QString>("name");
        // For a changed name this includes the underscore that separates the readable part from
        // the hash.
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("hashed");
        QTest::newRow("plain kept") << "north-field_1"
                                    << "north-field_1" << false;
        QTest::newRow("slash replaced and hashed") << "site/north"
                                                   << "site_north_" << true;
        QTest::newRow("space replaced and hashed") << "bed A"
                                                   << "bed_A_" << true;
    }

    void discoveryId()
    {
        QFETCH(QString, name);
        QFETCH(QString, start);
        QFETCH(bool, hashed);
        const QString id = fieldfeeds::discoveryId(name);
        QVERIFY2(id.startsWith(start), qPrintable(id));
        // A changed name gets eight more characters after its start: "bed A" gives the 6 of
        // "bed_A_" plus 8, 14 in all. A plain name gets nothing added.
        QCOMPARE(id.size(), hashed ? start.size() + 8 : start.size());
        // Home Assistant accepts only these characters in the ids of a discovery topic.
        QVERIFY(QRegularExpression("^[A-Za-z0-9_-]+$").match(id).hasMatch());
    }

    void discoveryIdKeepsNamesApart()
    {
        // Replacing characters alone would turn both names into a_b, and two sensors would then
        // share one id and overwrite each other's configs. The hash keeps them apart.
        QVERIFY(fieldfeeds::discoveryId("a/b") != fieldfeeds::discoveryId("a_b"));
        QVERIFY(fieldfeeds::discoveryId("a/b") != fieldfeeds::discoveryId("a b"));
    }

    void stateJson_data()
    {
        QTest::addColumn<FieldReading>("poll");
        QTest::addColumn<QJsonObject>("state");
        // The time is in UTC and stops at milliseconds: of .123456789 only .123 remains.
        QTest::newRow("answer") << reading(sensor("north", 3), 1700000000123456789, Outcome::Normal, 23.4,
                                           -1.5, 41.25)
                                << QJsonObject{{"moisture", 23.4},
                                               {"temperature", -1.5},
                                               {"outcome", "ok"},
                                               {"response_ms", 41.25},
                                               {"time", "2023-11-14T22:13:20.123Z"}};
        // Missing values stay in the object as null, unlike in the line protocol, so a reader
        // finds the same five keys after every poll.
        QTest::newRow("no answer") << reading(sensor("north", 3), 1700000000000000000, Outcome::NoAnswer, {},
                                              {}, {})
                                   << QJsonObject{{"moisture", QJsonValue::Null},
                                                  {"temperature", QJsonValue::Null},
                                                  {"outcome", "no_answer"},
                                                  {"response_ms", QJsonValue::Null},
                                                  {"time", "2023-11-14T22:13:20.000Z"}};
    }

    void stateJson()
    {
        QFETCH(FieldReading, poll);
        QFETCH(QJsonObject, state);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(fieldfeeds::stateJson(poll), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Compared as objects, so the order of keys and the spacing in the payload are free to
        // change.
        QCOMPARE(document.object(), state);
    }

    void discoveryConfigs()
    {
        fieldlog::MqttOutput settings;
        settings.topicPrefix = "farm";
        // One config for each measured value, moisture first; the checks below rely on that order.
        const QList<fieldfeeds::MqttMessage> configs =
            fieldfeeds::discoveryConfigs(settings, sensor("north", 3, "Bed A"));
        QCOMPARE(configs.size(), 2);
        const QJsonObject moisture = QJsonDocument::fromJson(configs[0].payload).object();
        const QJsonObject temperature = QJsonDocument::fromJson(configs[1].payload).object();
        QCOMPARE(configs[0].topic, "homeassistant/sensor/farm_north_3/moisture/config");
        QCOMPARE(configs[1].topic, "homeassistant/sensor/farm_north_3/temperature/config");
        // The broker keeps retained messages, so a Home Assistant that subscribes later, or
        // restarts, still receives the configs.
        QVERIFY(configs[0].retain && configs[1].retain);
        QCOMPARE(moisture["device_class"].toString(), "moisture");
        QCOMPARE(moisture["unit_of_measurement"].toString(), "%");
        QCOMPARE(temperature["device_class"].toString(), "temperature");
        QCOMPARE(temperature["unit_of_measurement"].toString(), "°C");
        for (const QJsonObject &config : {moisture, temperature}) {
            QCOMPARE(config["state_class"].toString(), "measurement");
            // Both entities read the same state topic and pick their own value from it with the
            // templates checked below.
            QCOMPARE(config["state_topic"].toString(), "farm/north/3/state");
            // Available while the logger and the sensor both are.
            const QJsonArray availability = config["availability"].toArray();
            QCOMPARE(availability.size(), 2);
            QCOMPARE(availability[0]["topic"].toString(), "farm/status");
            QCOMPARE(availability[1]["topic"].toString(), "farm/north/3/availability");
            for (const QJsonValue &item : availability) {
                QCOMPARE(item["payload_available"].toString(), "online");
                QCOMPARE(item["payload_not_available"].toString(), "offline");
            }
            // With "all", both topics must say online; with "any", a silent sensor would look
            // available as long as the logger runs.
            QCOMPARE(config["availability_mode"].toString(), "all");
            // The same identifier in both configs makes Home Assistant show the two entities under
            // one device.
            QCOMPARE(config["device"]["identifiers"].toArray(), QJsonArray{"farm_north_3"});
            QCOMPARE(config["device"]["name"].toString(), "Bed A");
        }
        // The template names a key of the state JSON, so renaming a key there without changing it
        // here would leave the entity without a value.
        QCOMPARE(moisture["value_template"].toString(), "{{ value_json.moisture }}");
        QCOMPARE(temperature["value_template"].toString(), "{{ value_json.temperature }}");
        // The ids must differ between the two entities of a sensor, hence the ending after the
        // shared device id.
        QCOMPARE(moisture["unique_id"].toString(), "farm_north_3_moisture");
        QCOMPARE(temperature["unique_id"].toString(), "farm_north_3_temperature");

        // An empty discovery prefix turns discovery off: the list is empty, instead of holding
        // topics that start with a slash.
        settings.discoveryPrefix.clear();
        QVERIFY(fieldfeeds::discoveryConfigs(settings, sensor("north", 3)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFieldFeedsText)
#include "tst_fieldfeeds_text.moc"
