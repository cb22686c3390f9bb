// The Prometheus text exposition of the field logger's tallies, as node_exporter's textfile
// collector reads it: one family per metric with its HELP and TYPE, a sample per sensor.
// Pure text, so names, labels and escaping can be checked without an exporter.
#pragma once

#include "fieldreading.h"
#include "sensorliveness.h"

#include <QList>
#include <QMap>
#include <QString>

namespace fieldfeeds {

struct SensorExposition
{
    fieldlog::SensorTally tally;
    SensorLiveness liveness;
};

// A label value between its quotes: backslash, double quote and newline escaped.
QString prometheusLabelValue(const QString &value);

// The label a configuration's tag key becomes: characters a label name cannot hold turned into
// '_', a leading digit given a '_' before it. Empty when the name would be reserved ("__…") or is
// one of the labels the exposition sets itself; such a tag is left out.
QString prometheusTagLabel(const QString &key);

// A count of 10^-decimals units as a decimal number with exactly that many decimals: 2345, 4 gives
// "0.2345", -550, 2 gives "-5.50".
QString fixedDecimal(qint64 units, int decimals);

// Every sensor of every bus, buses in name order, each bus's sensors in the order given.
QByteArray prometheusText(const QMap<QString, QList<SensorExposition>> &byBus);

} // namespace fieldfeeds
