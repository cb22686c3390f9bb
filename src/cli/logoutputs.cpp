/*
 * Builds the logger's outputs in a fixed order: CSV and JSON lines, then Influx, Prometheus and
 * MQTT, passing over those without settings. The first that cannot be made ends the work, with its
 * configuration table and the reason in error. The sinks already built are destroyed on that
 * return, so a caller never gets a partial set.
 */
#include "logoutputs.h"

#include "fieldfeeds.h"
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
    // why is a reference because the factory that fills it runs as another argument of the same
    // call; its text is read only in here, after the factory has returned.
    const auto add = [&](std::unique_ptr<fieldlog::ReadingSink> sink, const char *table, const QString &why) {
        if (!sink) {
            *error = QStringLiteral("%1: %2").arg(QLatin1String(table), why);
            return false;
        }
        sinks.push_back(std::move(sink));
        return true;
    };
    QString why;
    if (settings.influx && !add(fieldfeeds::makeInfluxSink(*settings.influx, &why), "[output.influx]", why))
        return {};
    if (settings.prometheus &&
        !add(fieldfeeds::makePrometheusSink(*settings.prometheus, &why), "[output.prometheus]", why))
        return {};
    if (settings.mqtt && !add(fieldfeeds::makeMqttSink(*settings.mqtt, &why), "[output.mqtt]", why))
        return {};
    return sinks;
}

} // namespace cli
