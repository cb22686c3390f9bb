// Hex text of the bytes on the line, as the command monitor shows them and operators copy them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// One byte as two uppercase hex digits, 00 to FF.
QString FormatHex(quint8 bb);
// A sent request: digits then one space per byte ("01 03 ... 0B ").
QString requestHexText(const QByteArray &frame);
// A received answer: one space then the digits per byte (" 01 03 ... D9").
QString answerHexText(const QByteArray &answer);
// Bytes in a message or a trace: the digits with a space between bytes ("01 03 ... D9").
QString hexText(const QByteArray &bytes);
