// The rows of the traffic log: one per frame on the line (a request, an echo, an answer, late
// bytes) or per line error, with the texts of the log's columns.
#pragma once

#include "transaction.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

enum class Direction { Sent, Received, None };

struct TrafficRow
{
    QDateTime time;
    Direction direction = Direction::None;
    QByteArray bytes;
    // Over a Modbus TCP gateway, the frame as it went on the network (the MBAP ADU); empty where
    // that is the bytes themselves (a serial line, RTU over TCP).
    QByteArray networkBytes;
    QString result;      // the transaction's outcome name, on each of its rows
    QString description; // 说明: what the frame means, or the hint when its bytes mean nothing
    QString hint;        // the outcome's hint, empty for 正常
    std::optional<double> responseMs;
    bool problem = false;
};

// The rows of one closed transaction, in the order the frames crossed the line.
QList<TrafficRow> trafficRows(const Transaction &transaction);
// The same rows one at a time, for a log that formats only the rows it shows.
int trafficRowCount(const Transaction &transaction);
TrafficRow trafficRow(const Transaction &transaction, int index);

namespace trafficrowtext {
QString timeOfDay(const QDateTime &time); // hh:mm:ss.zzz
QString direction(Direction direction);   // 发, 收, or nothing
QString hex(const QByteArray &bytes);     // "01 03 04 ..."
// One decimal and always a point, whatever the locale: the text is also written to files.
QString responseMs(const std::optional<double> &ms);
} // namespace trafficrowtext
