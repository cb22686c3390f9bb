#include "prometheustext.h"

#include <QLocale>
#include <cmath>
#include <functional>

namespace fieldfeeds {

namespace {

QString number(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The labels the exposition sets itself, and the ones Prometheus gives a meaning in a summary or a
// histogram: a tag by one of these names would be a second label of the name, or mislead.
const QStringList OwnLabels{QStringLiteral("bus"),     QStringLiteral("address"),  QStringLiteral("name"),
                            QStringLiteral("outcome"), QStringLiteral("quantile"), QStringLiteral("le")};

QString labels(const fieldlog::SensorId &sensor, const QString &extra = {})
{
    QString text = QStringLiteral("{bus=\"%1\",address=\"%2\",name=\"%3\"")
                       .arg(prometheusLabelValue(sensor.bus), QString::number(sensor.address),
                            prometheusLabelValue(sensor.name));
    QStringList taken;
    for (const auto &[key, value] : sensor.tags) {
        const QString label = prometheusTagLabel(key);
        // Two keys that become one label ("soil-type", "soil_type"): the first one given stays.
        if (label.isEmpty() || taken.contains(label))
            continue;
        taken.append(label);
        text += QStringLiteral(",%1=\"%2\"").arg(label, prometheusLabelValue(value));
    }
    if (!extra.isEmpty())
        text += u',' + extra;
    return text + u'}';
}

struct Family
{
    const char *name;
    const char *type;
    const char *help;
};

} // namespace

QString prometheusLabelValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'"')
            out += u"\\\"";
        else if (c == u'\n')
            out += u"\\n";
        else
            out += c;
    }
    return out;
}

QString prometheusTagLabel(const QString &key)
{
    QString label;
    label.reserve(key.size() + 1);
    for (const QChar c : key) {
        const bool fits = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        label += fits ? c : u'_';
    }
    if (label.isEmpty())
        return {};
    if (label.front().isDigit())
        label.prepend(u'_');
    if (label.startsWith(QLatin1String("__")) || OwnLabels.contains(label))
        return {};
    return label;
}

QString fixedDecimal(qint64 units, int decimals)
{
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // The magnitude as unsigned, so that the smallest qint64 has one too.
    const quint64 magnitude = units < 0 ? 0 - quint64(units) : quint64(units);
    QString text = units < 0 ? QStringLiteral("-") : QString();
    text += QString::number(magnitude / quint64(scale));
    if (decimals > 0)
        text += u'.' + QStringLiteral("%1").arg(magnitude % quint64(scale), decimals, 10, QChar(u'0'));
    return text;
}

QByteArray prometheusText(const QMap<QString, QList<SensorExposition>> &byBus)
{
    QString text;
    // Samples of one family must stand together under its HELP and TYPE, so each family walks
    // every bus's sensors in turn.
    const auto family = [&](const Family &f, const std::function<void(const SensorExposition &)> &each) {
        text += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
                    .arg(QLatin1String(f.name), QLatin1String(f.help), QLatin1String(f.type));
        for (const auto &sensors : byBus)
            for (const auto &sensor : sensors)
                each(sensor);
    };

    // A measurement is shown only while the sensor answers: a value kept after it went silent would
    // be graphed as the soil's for ever. node_exporter's textfile collector refuses samples with
    // timestamps, so the value goes rather than carrying its time.
    family({"kt_sensor_soil_moisture_ratio", "gauge",
            "Soil moisture of the sensor's last sound answer, as a ratio from 0 to 1."},
           [&](const SensorExposition &s) {
               if (s.liveness.answering() && s.liveness.moistureCenti)
                   text += QStringLiteral("kt_sensor_soil_moisture_ratio") + labels(s.tally.sensor) + u' ' +
                           fixedDecimal(*s.liveness.moistureCenti, 4) + u'\n';
           });
    family({"kt_sensor_soil_temperature_celsius", "gauge",
            "Soil temperature of the sensor's last sound answer, in degrees Celsius."},
           [&](const SensorExposition &s) {
               if (s.liveness.answering() && s.liveness.temperatureCenti)
                   text += QStringLiteral("kt_sensor_soil_temperature_celsius") + labels(s.tally.sensor) +
                           u' ' + fixedDecimal(*s.liveness.temperatureCenti, 2) + u'\n';
           });
    family({"kt_sensor_up", "gauge", "1 when the sensor's last poll had a sound answer, 0 otherwise."},
           [&](const SensorExposition &s) {
               text += QStringLiteral("kt_sensor_up") + labels(s.tally.sensor) +
                       QLatin1String(s.liveness.lastPollSound ? " 1\n" : " 0\n");
           });
    family({"kt_sensor_last_success_timestamp_seconds", "gauge",
            "When the sensor last answered soundly, in seconds since the Unix epoch."},
           [&](const SensorExposition &s) {
               if (s.liveness.lastSoundNs)
                   text += QStringLiteral("kt_sensor_last_success_timestamp_seconds") +
                           labels(s.tally.sensor) + u' ' +
                           fixedDecimal(*s.liveness.lastSoundNs / 1000000, 3) + u'\n';
           });
    // Every outcome is written for every sensor, zeros too: a counter that first appears at 1
    // hides its first increase from rate() and increase().
    family(
        {"kt_sensor_requests_total", "counter", "Polls of the sensor since the logger started, by outcome."},
        [&](const SensorExposition &s) {
            const fieldlog::SensorTally &t = s.tally;
            for (int i = 0; i < fieldlog::OutcomeCount; ++i) {
                const QString outcome = fieldlog::outcomeKey(modbus::Outcome(i));
                text += QStringLiteral("kt_sensor_requests_total") +
                        labels(t.sensor, QStringLiteral("outcome=\"%1\"").arg(outcome)) + u' ' +
                        QString::number(t.outcomes[std::size_t(i)]) + u'\n';
            }
        });
    // A summary's sum and count rather than a gauge of the last response: a scrape every 15 s
    // would see one poll in many as a gauge, while rate(_sum)/rate(_count) gives the mean response
    // time over any window, every poll counted.
    family({"kt_sensor_response_seconds", "summary",
            "Time from the request written to the answer complete, over every timed answer."},
           [&](const SensorExposition &s) {
               const fieldlog::SensorTally &t = s.tally;
               const QString set = labels(t.sensor);
               text += QStringLiteral("kt_sensor_response_seconds_sum") + set + u' ' +
                       number(t.responseMsSum / 1000.0) + u'\n';
               text += QStringLiteral("kt_sensor_response_seconds_count") + set + u' ' +
                       QString::number(t.timedResponses) + u'\n';
           });
    return text.toUtf8();
}

} // namespace fieldfeeds
