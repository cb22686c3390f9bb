// The two row layouts written through CsvLogFile: the traffic log's rows and the measurement
// recording's rows. Column names are for machines, so they stay English and untranslated.
#pragma once

#include "trafficrow.h"

#include <QDateTime>
#include <QStringList>

namespace csvrows {

QStringList trafficHeader(); // time,direction,bytes_hex,outcome,description,response_ms,hint
QStringList trafficFields(const TrafficRow &row);

QStringList measurementHeader(); // time,address,moisture_percent,temperature_c,registers_hex
// moisture and temperature as the value boxes write them, empty when the answer did not carry the
// register; registers the raw answer words.
QStringList measurementFields(const QDateTime &time, int address, const QString &moisture,
                              const QString &temperature, const QList<quint16> &registers);

} // namespace csvrows
