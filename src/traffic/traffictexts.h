// Every operator text of the traffic features in one place: outcome names and their one-line
// hints, the meaning of exception codes for this sensor, the frame descriptions of the 说明 column,
// column titles and counter names. Each goes through the "Traffic" translation context.
#pragma once

#include "transaction.h"

#include <QString>
#include <QtGlobal>

namespace traffictexts {

QString outcomeName(modbus::Outcome outcome, quint8 exceptionCode = 0);
QString outcomeHint(modbus::Outcome outcome, quint8 exceptionCode = 0);
// The two above for a whole transaction, line errors and unasked bytes included.
QString outcomeName(const Transaction &transaction);
QString outcomeHint(const Transaction &transaction);

// "非法数据地址" for 2; empty for a code Modbus does not name.
QString exceptionName(quint8 code);
// "异常 02 非法数据地址", or "异常 07" for a code without a name.
QString exceptionText(quint8 code);
// What the code means when this sensor sends it.
QString exceptionHint(quint8 code);

// device: the port's path, for the faults that name it.
QString lineErrorName(LineFault error, const QString &device = QString());
QString lineErrorHint(LineFault error);

QString sentDirection();     // 发
QString receivedDirection(); // 收

// The 说明 column.
QString readRequest(int address, int firstRegister, int count);
QString readAddressRequest();
QString writeRequest(int address, int reg, int value);
QString changeAddressRequest(int oldAddress, int newAddress);
QString moistureValue(const QString &text);
QString temperatureValue(const QString &text);
QString registerValue(int reg, int value);
QString addressAnswer(int address);
QString writeConfirmed(int address, int reg, int value);
QString addressChanged(int newAddress);

// A row's 说明 with the frame as it went on the network (hex), or with the network's round trip
// (milliseconds as text) that part of the response time took.
QString withNetworkFrame(const QString &description, const QString &hex);
QString withNetworkShare(const QString &description, const QString &ms);

enum class Column { Time, Direction, Bytes, Result, Description, Duration };
QString columnTitle(Column column);

enum class Counter { Sent, Normal, NoAnswer, CrcError, Exception, Other };
QString counterName(Counter counter);
QString resetCounters();     // 清零
QString responseTimeLabel(); // 用时 last / mean / max
// The line above the log when older rows have gone.
QString droppedRows(qint64 count, int kept);

} // namespace traffictexts
