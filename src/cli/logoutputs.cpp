#include "logoutputs.h"

#include "rowsink.h"

namespace cli {

Sinks makeSinks(const fieldlog::OutputSettings &settings, QString *error)
{
    Sinks sinks;
    for (const auto &[row, table] :
         {std::pair{settings.csv, "[output.csv]"}, std::pair{settings.jsonLines, "[output.jsonl]"}}) {
        if (!row)
            continue;
        auto sink = std::make_unique<fieldlog::RowSink>(*row);
        QString why;
        if (!sink->open(&why)) {
            *error = QStringLiteral("%1: cannot open %2: %3").arg(QLatin1String(table), row->path, why);
            return {};
        }
        sinks.push_back(std::move(sink));
    }
    // InfluxDB line protocol, the Prometheus textfile and MQTT are made here too once this program
    // carries them; until then a file that asks for one is refused rather than half obeyed.
    const std::pair<bool, const char *> later[] = {{settings.influx.has_value(), "[output.influx]"},
                                                   {settings.prometheus.has_value(), "[output.prometheus]"},
                                                   {settings.mqtt.has_value(), "[output.mqtt]"}};
    for (const auto &[asked, table] : later) {
        if (asked) {
            *error =
                QStringLiteral("%1: this build of kt-sensor has no such output").arg(QLatin1String(table));
            return {};
        }
    }
    return sinks;
}

} // namespace cli
