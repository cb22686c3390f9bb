// The field logger's feeds into the systems a site already runs: InfluxDB line protocol (a file or
// standard output, as Telegraf's execd input reads it), a Prometheus node_exporter textfile, MQTT.
// Each factory returns nothing and says why in *error when the output cannot start at all.
#pragma once

#include "outputsettings.h"
#include "readingsink.h"

#include <QString>
#include <memory>

namespace fieldfeeds {

std::unique_ptr<fieldlog::ReadingSink> makeInfluxSink(const fieldlog::InfluxOutput &settings, QString *error);
std::unique_ptr<fieldlog::ReadingSink> makePrometheusSink(const fieldlog::PrometheusOutput &settings,
                                                          QString *error);
// The broker need not be there yet: the sink holds readings and connects when it can.
std::unique_ptr<fieldlog::ReadingSink> makeMqttSink(const fieldlog::MqttOutput &settings, QString *error);

} // namespace fieldfeeds
