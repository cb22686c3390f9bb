// The outputs a field logger's configuration may ask for, as read from its file: any combination,
// each at most once. A path left empty means standard output.
#pragma once

#include <QString>
#include <optional>

namespace fieldlog {

enum class RowFormat { Csv, JsonLines };

struct RowOutput // [output.csv] or [output.jsonl]
{
    RowFormat format = RowFormat::Csv;
    QString path;
};

struct InfluxOutput // [output.influx]: line protocol
{
    QString path;
};

struct PrometheusOutput // [output.prometheus]: a node_exporter textfile, replaced after every sweep
{
    QString path; // required: the .prom file
};

struct MqttOutput // [output.mqtt]
{
    QString host = QStringLiteral("localhost");
    int port = 1883;
    QString clientId;                                   // empty: kt-sensor-<host name>-<pid>
    QString topicPrefix = QStringLiteral("kt-sensor");  // state on <prefix>/<bus>/<address>/state
    QString discoveryPrefix = QStringLiteral("homeassistant"); // empty: no discovery configs
    int keepaliveSeconds = 60;
    int queueLimit = 10000; // readings held while the broker is away; the oldest dropped past it
    QString username;
    QString password;       // read from password_file, never kept in the configuration itself
    bool tls = false;
    QString caFile;         // TLS: the authority that signed the broker's certificate
    QString certFile;       // TLS: a client certificate, with its key
    QString keyFile;
};

struct OutputSettings
{
    std::optional<RowOutput> csv;
    std::optional<RowOutput> jsonLines;
    std::optional<InfluxOutput> influx;
    std::optional<PrometheusOutput> prometheus;
    std::optional<MqttOutput> mqtt;
};

} // namespace fieldlog
