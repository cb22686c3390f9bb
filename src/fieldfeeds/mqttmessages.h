// What the MQTT output publishes, as plain values: the topics, a poll's state as JSON and the
// Home Assistant discovery configs of a sensor. No broker here, so the shapes can be tested alone.
#pragma once

#include "fieldreading.h"
#include "outputsettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace fieldfeeds {

struct MqttMessage
{
    QString topic;
    QByteArray payload;
    bool retain = false;
};

// One level of a topic from a name the user chose: '/', '+', '#' and '%' percent-encoded, so a bus
// called "a/b" stays one level and never becomes a wildcard.
QString topicLevel(const QString &text);
// An id as discovery topics and unique_id want it ([A-Za-z0-9_-]). Other characters become '_',
// and then a short hash of the original keeps "a/b" and "a_b" apart.
QString discoveryId(const QString &text);

QString stateTopic(const fieldlog::MqttOutput &settings, const fieldlog::SensorId &sensor);
QString availabilityTopic(const fieldlog::MqttOutput &settings);
// "online" while the sensor answers soundly, "offline" once it has not for a few sweeps; retained.
QString sensorAvailabilityTopic(const fieldlog::MqttOutput &settings, const fieldlog::SensorId &sensor);

// {"moisture":…,"temperature":…,"outcome":"ok","response_ms":…,"time":"…Z"}; a value the poll did
// not bring is null.
QByteArray stateJson(const fieldlog::FieldReading &reading);

// The retained configs that make Home Assistant show the sensor as a device with a moisture and a
// temperature entity, available only while both the logger and the sensor are. Empty when the
// discovery prefix is.
QList<MqttMessage> discoveryConfigs(const fieldlog::MqttOutput &settings, const fieldlog::SensorId &sensor);

} // namespace fieldfeeds
