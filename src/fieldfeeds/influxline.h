// InfluxDB line protocol for one poll: `soil,bus=…,address=…,name=… moisture_percent=…,… <ns>`.
// Pure text, so the escaping rules can be checked row by row without a database.
#pragma once

#include "fieldreading.h"

#include <QByteArray>
#include <QString>

namespace fieldfeeds {

// Which part of a line a piece of text goes into; each has its own characters to escape.
enum class InfluxPart {
    Measurement, // comma, space
    Key,         // tag keys, tag values, field keys: comma, equals sign, space
    StringValue, // a string field's value, without its quotes: double quote, backslash
};

QString influxEscape(const QString &text, InfluxPart part);

// The line for one poll, ending in a newline.
QByteArray influxLine(const fieldlog::FieldReading &reading);

} // namespace fieldfeeds
