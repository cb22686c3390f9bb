// The Prometheus text exposition of the field logger's tallies, as node_exporter's textfile
// collector reads it: one family per metric with its HELP and TYPE, a sample per sensor.
// Pure text, so names, labels and escaping can be checked without an exporter.
#pragma once

#include "fieldreading.h"

#include <QList>
#include <QMap>
#include <QString>

namespace fieldfeeds {

// A label value between its quotes: backslash, double quote and newline escaped.
QString prometheusLabelValue(const QString &value);

// Every sensor of every bus, buses in name order, each bus's sensors in the order given.
QByteArray prometheusText(const QMap<QString, QList<fieldlog::SensorTally>> &tallyByBus);

} // namespace fieldfeeds
