#include "influxline.h"

#include <QLocale>
#include <QSet>
#include <cmath>

namespace fieldfeeds {

namespace {

QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString influxEscape(const QString &text, InfluxPart part)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (part) {
        case InfluxPart::Measurement:
            if (c == u',' || c == u' ')
                out += u'\\';
            out += c;
            break;
        case InfluxPart::Key:
            // A line ends at a newline and the protocol has no escape for one inside a tag: it
            // becomes a space rather than cutting the line in two.
            if (c == u'\n' || c == u'\r') {
                out += u"\\ ";
                break;
            }
            if (c == u',' || c == u'=' || c == u' ')
                out += u'\\';
            out += c;
            break;
        case InfluxPart::StringValue:
            if (c == u'"' || c == u'\\')
                out += u'\\';
            out += c;
            break;
        }
    }
    return out;
}

QByteArray influxLine(const fieldlog::FieldReading &reading)
{
    const fieldlog::SensorId &sensor = reading.sensor;
    QString line = influxEscape(QStringLiteral("soil"), InfluxPart::Measurement);

    // The protocol refuses a tag without a value and a point whose tag key repeats: an empty name
    // is left out, and a configured tag may not take the place of bus, address or name.
    QSet<QString> used;
    const auto addTag = [&](const QString &key, const QString &value) {
        if (value.isEmpty() || used.contains(key))
            return;
        used.insert(key);
        line += u',' + influxEscape(key, InfluxPart::Key) + u'=' + influxEscape(value, InfluxPart::Key);
    };
    addTag(QStringLiteral("bus"), sensor.bus);
    addTag(QStringLiteral("address"), QString::number(sensor.address));
    addTag(QStringLiteral("name"), sensor.name);
    for (const auto &tag : sensor.tags)
        addTag(tag.first, tag.second);

    QStringList fields;
    const auto addField = [&](const char *key, const std::optional<double> &value) {
        if (value && std::isfinite(*value))
            fields << QLatin1String(key) + u'=' + number(*value);
    };
    addField("moisture_percent", reading.moisturePercent);
    addField("temperature_c", reading.temperatureC);
    addField("response_ms", reading.responseMs);
    // A point needs at least one field, and a poll that brought nothing back must still say so:
    // the outcome goes in as a string field on every line. As a field it also keeps a sensor's
    // values in one series instead of splitting them by outcome, as a tag would.
    fields << QStringLiteral("outcome=\"") +
                  influxEscape(fieldlog::outcomeKey(reading.outcome), InfluxPart::StringValue) + u'"';

    line += u' ' + fields.join(u',') + u' ' + QString::number(reading.timeNs) + u'\n';
    return line.toUtf8();
}

} // namespace fieldfeeds
