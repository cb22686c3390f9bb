/*
 * Turns traffic rows and measurements into lists of plain field strings that match their headers
 * by position alone; quoting and joining are left to CsvLogFile, so a field may hold commas.
 */
#include "csvrows.h"

#include "csvlogfile.h"

namespace csvrows {

QStringList trafficHeader()
{
    return {QStringLiteral("time"),    QStringLiteral("direction"),   QStringLiteral("bytes_hex"),
            QStringLiteral("outcome"), QStringLiteral("description"), QStringLiteral("response_ms"),
            QStringLiteral("hint")};
}

// Keeps the order of trafficHeader(): a column added to one list must go in at the same place in
// the other, or later values land under the wrong names.
QStringList trafficFields(const TrafficRow &row)
{
    return {CsvLogFile::isoTime(row.time),
            trafficrowtext::direction(row.direction),
            trafficrowtext::hex(row.bytes),
            row.result,
            row.description,
            trafficrowtext::responseMs(row.responseMs),
            row.hint};
}

QStringList measurementHeader()
{
    return {QStringLiteral("time"), QStringLiteral("address"), QStringLiteral("moisture_percent"),
            QStringLiteral("temperature_c"), QStringLiteral("registers_hex")};
}

QStringList measurementFields(const QDateTime &time, int address, const QString &moisture,
                              const QString &temperature, const QList<quint16> &registers)
{
    QStringList words;
    // Padding keeps each word four digits wide: 26 and 300 become "001A 012C". No registers give
    // an empty field.
    for (const quint16 word : registers)
        words << QString::number(word, 16).toUpper().rightJustified(4, u'0');
    return {CsvLogFile::isoTime(time), QString::number(address), moisture, temperature, words.join(u' ')};
}

} // namespace csvrows
