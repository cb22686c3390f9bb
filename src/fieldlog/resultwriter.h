// Where kt-sensor's results and the field logger's rows go and how they look: text for people, CSV
// (a header, then rows, decimal point ".") or JSON Lines for machines; standard output, or a file
// appended to a row whole at a time (rowfile.h).
#pragma once

#include "rowfile.h"

#include <QList>
#include <QString>

namespace fieldlog {

enum class Format { Text, Csv, Json };

struct Field
{
    enum class Kind { Text, Number };
    QString key;
    QString value; // a number as its decimal text
    Kind kind = Kind::Text;
};

struct Record
{
    QList<Field> fields; // CSV and JSON, in this order
    QString text;        // the text format's line
};

class ResultWriter
{
public:
    explicit ResultWriter(Format format);
    // Appends to path instead of writing to standard output.
    bool openFile(const QString &path, QString *error);
    // False when the row could not be written whole (a full disk, a closed pipe); a file then holds
    // none of it.
    bool write(const Record &record);
    // Why the last write failed: the system's errno.
    int error() const { return m_error; }

private:
    Format m_format;
    RowFile m_file; // standard output while it is not open
    int m_error = 0;
    bool m_headerDone = false;
    QByteArray m_line; // kept between rows so that a logger's row allocates nothing new
};

// The time of a row: local time with milliseconds and the offset from UTC.
QString rowTime();
// The same for a moment given in nanoseconds since the Unix epoch.
QString rowTimeAt(qint64 unixNs);
// A value as JSON and CSV want it: the window's text without the leading zeros of its pattern
// ("05.00" is 5.00, "-01.00" is -1.00).
QString plainDecimal(const QString &text);

} // namespace fieldlog
