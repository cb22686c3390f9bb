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

QString labels(const fieldlog::SensorId &sensor, const QString &extra = {})
{
    QString text = QStringLiteral("{bus=\"%1\",address=\"%2\",name=\"%3\"")
                       .arg(prometheusLabelValue(sensor.bus), QString::number(sensor.address),
                            prometheusLabelValue(sensor.name));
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

QByteArray prometheusText(const QMap<QString, QList<fieldlog::SensorTally>> &tallyByBus)
{
    QString text;
    // Samples of one family must stand together under its HELP and TYPE, so each family walks
    // every bus's sensors in turn.
    const auto family = [&](const Family &f, const std::function<void(const fieldlog::SensorTally &)> &each) {
        text += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
                    .arg(QLatin1String(f.name), QLatin1String(f.help), QLatin1String(f.type));
        for (const auto &tallies : tallyByBus)
            for (const auto &tally : tallies)
                each(tally);
    };

    family({"kt_sensor_soil_moisture_ratio", "gauge",
            "Soil moisture of the sensor's last answer, as a ratio from 0 to 1."},
           [&](const fieldlog::SensorTally &t) {
               if (t.lastMoisturePercent)
                   text += QStringLiteral("kt_sensor_soil_moisture_ratio") + labels(t.sensor) + u' ' +
                           number(*t.lastMoisturePercent / 100.0) + u'\n';
           });
    family({"kt_sensor_soil_temperature_celsius", "gauge",
            "Soil temperature of the sensor's last answer, in degrees Celsius."},
           [&](const fieldlog::SensorTally &t) {
               if (t.lastTemperatureC)
                   text += QStringLiteral("kt_sensor_soil_temperature_celsius") + labels(t.sensor) + u' ' +
                           number(*t.lastTemperatureC) + u'\n';
           });
    // Every outcome is written for every sensor, zeros too: a counter that first appears at 1
    // hides its first increase from rate() and increase().
    family(
        {"kt_sensor_requests_total", "counter", "Polls of the sensor since the logger started, by outcome."},
        [&](const fieldlog::SensorTally &t) {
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
           [&](const fieldlog::SensorTally &t) {
               const QString set = labels(t.sensor);
               text += QStringLiteral("kt_sensor_response_seconds_sum") + set + u' ' +
                       number(t.responseMsSum / 1000.0) + u'\n';
               text += QStringLiteral("kt_sensor_response_seconds_count") + set + u' ' +
                       QString::number(t.timedResponses) + u'\n';
           });
    return text.toUtf8();
}

} // namespace fieldfeeds
