/*
 * Builds the topics and JSON payloads for a sensor as plain values, leaving the sending to the
 * caller. Everything derives from the output settings and the sensor's bus and address, so the
 * same sensor gives the same topics and ids on each call. The discovery configs point at the state
 * and availability topics by calling the same functions a publisher uses, which keeps both sides
 * in step. Two encodings serve different places: topicLevel() for the bus within a topic,
 * discoveryId() for identifiers.
 */
#include "mqttmessages.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace fieldfeeds {

namespace {

// A missing value becomes an explicit null, so the key stays in the object for the discovery
// templates to look up.
QJsonValue optionalNumber(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The sensor's name is left out, so renaming a sensor keeps its identity, while a new prefix, bus
// name or address makes a new device. Prefix "kt", bus "field" and address 3 give "kt_field_3".
QString nodeId(const fieldlog::MqttOutput &settings, const fieldlog::SensorId &sensor)
{
    // The prefix is part of it so that two loggers with a bus of the same name stay two devices.
    return discoveryId(settings.topicPrefix) + u'_' + discoveryId(sensor.bus) + u'_' +
           QString::number(sensor.address);
}

} // namespace

QString topicLevel(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        // The percent sign is escaped too, so different names stay different: "a/b" becomes
        // "a%2Fb", and a bus really called "a%2Fb" becomes "a%252Fb".
        case '%':
            out += u"%25";
            break;
        case '/':
            out += u"%2F";
            break;
        case '+':
            out += u"%2B";
            break;
        case '#':
            out += u"%23";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString discoveryId(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                           c == u'_' || c == u'-';
        out += plain ? c : u'_';
    }
    // Only a changed text gets the hash, so plain names stay readable. It matters most for names
    // outside ASCII: any two-character Chinese name would otherwise be just "__".
    if (out != text) {
        const QByteArray hash = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex();
        out += u'_' + QString::fromLatin1(hash.left(8));
    }
    return out;
}

// The prefix goes in as it is, so it may span several levels; only the bus is escaped. Prefix
// "kt", bus "a/b" and address 3 give "kt/a%2Fb/3/state".
QString stateTopic(const fieldlog::MqttOutput &settings, const fieldlog::SensorId &sensor)
{
    return settings.topicPrefix + u'/' + topicLevel(sensor.bus) + u'/' + QString::number(sensor.address) +
           QStringLiteral("/state");
}

// One topic for the whole logger. It cannot clash with a sensor's topics even for a bus called
// "status", since those carry two more levels.
QString availabilityTopic(const fieldlog::MqttOutput &settings)
{
    return settings.topicPrefix + QStringLiteral("/status");
}

QString sensorAvailabilityTopic(const fieldlog::MqttOutput &settings, const fieldlog::SensorId &sensor)
{
    return settings.topicPrefix + u'/' + topicLevel(sensor.bus) + u'/' + QString::number(sensor.address) +
           QStringLiteral("/availability");
}

QByteArray stateJson(const fieldlog::FieldReading &reading)
{
    // Nanoseconds are cut, not rounded, to milliseconds: 1500999999 becomes 1500, written as
    // 1970-01-01T00:00:01.500Z. Qt::UTC is what puts the Z at the end.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(reading.timeNs / 1000000, Qt::UTC);
    QJsonObject state{
        {QStringLiteral("moisture"), optionalNumber(reading.moisturePercent)},
        {QStringLiteral("temperature"), optionalNumber(reading.temperatureC)},
        {QStringLiteral("outcome"), fieldlog::outcomeKey(reading.outcome)},
        {QStringLiteral("response_ms"), optionalNumber(reading.responseMs)},
        {QStringLiteral("time"), time.toString(Qt::ISODateWithMs)},
    };
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

namespace {

// The two payloads must match, letter for letter, what is published on the topic, or Home
// Assistant ignores the message.
QJsonObject availability(const QString &topic)
{
    return {{QStringLiteral("topic"), topic},
            {QStringLiteral("payload_available"), QStringLiteral("online")},
            {QStringLiteral("payload_not_available"), QStringLiteral("offline")}};
}

} // namespace

QList<MqttMessage> discoveryConfigs(const fieldlog::MqttOutput &settings, const fieldlog::SensorId &sensor)
{
    if (settings.discoveryPrefix.isEmpty())
        return {};
    const QString node = nodeId(settings, sensor);
    const QString deviceName =
        sensor.name.isEmpty() ? QStringLiteral("%1 %2").arg(sensor.bus).arg(sensor.address) : sensor.name;
    // Both entities carry this same object; the shared identifier is what makes Home Assistant
    // group them under one device.
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{node}},
        {QStringLiteral("name"), deviceName},
        {QStringLiteral("model"), QStringLiteral("Soil moisture and temperature sensor, Modbus RTU")},
    };

    struct Entity
    {
        const char *object;
        const char *name;
        const char *deviceClass;
        const char *unit;
        const char *key; // in the state JSON
    };
    // Each key must be one that stateJson() writes. The object name goes into unique_id and the
    // config topic, so changing it would create a new entity beside the old one.
    static const Entity entities[] = {
        {"moisture", "Moisture", "moisture", "%", "moisture"},
        {"temperature", "Temperature", "temperature", "\u00b0C", "temperature"},
    };

    QList<MqttMessage> messages;
    for (const Entity &entity : entities) {
        const QString object = QLatin1String(entity.object);
        const QJsonObject config{
            {QStringLiteral("name"), QLatin1String(entity.name)},
            {QStringLiteral("unique_id"), node + u'_' + object},
            {QStringLiteral("state_topic"), stateTopic(settings, sensor)},
            // A poll without the value leaves it null; Home Assistant shows "None" as unknown.
            {QStringLiteral("value_template"),
             QStringLiteral("{{ value_json.%1 }}").arg(QLatin1String(entity.key))},
            {QStringLiteral("device_class"), QLatin1String(entity.deviceClass)},
            {QStringLiteral("unit_of_measurement"), QString::fromUtf8(entity.unit)},
            {QStringLiteral("state_class"), QStringLiteral("measurement")},
            // The logger's own (its last will says when it is gone) and the sensor's: a sensor that
            // stopped answering shows as unavailable, not as its last value.
            {QStringLiteral("availability"),
             QJsonArray{availability(availabilityTopic(settings)),
                        availability(sensorAvailabilityTopic(settings, sensor))}},
            {QStringLiteral("availability_mode"), QStringLiteral("all")},
            {QStringLiteral("device"), device},
        };
        // With discovery prefix "homeassistant" and node "kt_field_3" the first topic is
        // "homeassistant/sensor/kt_field_3/moisture/config". The final true is the retain flag, so
        // a Home Assistant started later still receives the config.
        messages.append({settings.discoveryPrefix + QStringLiteral("/sensor/") + node + u'/' + object +
                             QStringLiteral("/config"),
                         QJsonDocument(config).toJson(QJsonDocument::Compact), true});
    }
    return messages;
}

} // namespace fieldfeeds
