#include "resultwriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace fieldlog {
namespace {

// Times, numbers and names are plain ASCII: they go in as they are, without a converted copy.
void appendText(QByteArray &line, const QString &value)
{
    for (const QChar c : value) {
        if (c.unicode() >= 0x80) {
            line += value.toUtf8();
            return;
        }
    }
    const qsizetype at = line.size();
    line.resize(at + value.size());
    char *out = line.data() + at;
    for (const QChar c : value)
        *out++ = char(c.unicode());
}

bool needsQuotes(QChar c)
{
    return c == u',' || c == u'"' || c == u'\n';
}

void appendCsvField(QByteArray &line, const QString &value)
{
    if (std::none_of(value.cbegin(), value.cend(), needsQuotes)) {
        appendText(line, value);
        return;
    }
    line += '"' + QString(value).replace(QLatin1String("\""), QLatin1String("\"\"")).toUtf8() + '"';
}

void appendJsonString(QByteArray &line, const QString &value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '"': escaped += QLatin1String("\\\""); break;
        case '\\': escaped += QLatin1String("\\\\"); break;
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        case '\t': escaped += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    line += '"';
    appendText(line, escaped);
    line += '"';
}

void appendCsv(QByteArray &line, const QList<Field> &fields, bool header)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        appendCsvField(line, header ? fields[i].key : fields[i].value);
    }
    line += '\n';
}

void appendJson(QByteArray &line, const QList<Field> &fields)
{
    line += '{';
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const Field &field = fields[i];
        if (i > 0)
            line += ',';
        appendJsonString(line, field.key);
        line += ':';
        if (field.kind == Field::Kind::Number && !field.value.isEmpty())
            appendText(line, field.value);
        else if (field.value.isNull())
            line += "null";
        else
            appendJsonString(line, field.value);
    }
    line += "}\n";
}

} // namespace

ResultWriter::ResultWriter(Format format) : m_format(format) {}

bool ResultWriter::openFile(const QString &path, QString *error)
{
    if (!m_file.open(path, error))
        return false;
    // A file that already holds rows keeps its one header.
    m_headerDone = !m_file.wasEmpty();
    return true;
}

bool ResultWriter::write(const Record &record)
{
    // Straight to the descriptor: the row is on its way (flushed) when this returns.
    m_line.clear();
    switch (m_format) {
    case Format::Text:
        appendText(m_line, record.text);
        m_line += '\n';
        break;
    case Format::Csv:
        if (!m_headerDone)
            appendCsv(m_line, record.fields, true);
        appendCsv(m_line, record.fields, false);
        break;
    case Format::Json:
        appendJson(m_line, record.fields);
        break;
    }
    if (m_file.isOpen() ? m_file.append(m_line) : writeAllTo(STDOUT_FILENO, m_line)) {
        m_headerDone = true;
        return true;
    }
    // A header that did not go out goes with the next row.
    m_error = m_file.isOpen() ? m_file.error() : errno;
    return false;
}

namespace {

// Writes value as exactly width digits, leading zeros included, and returns the end.
char *putDigits(char *at, int value, int width)
{
    for (int place = width - 1; place >= 0; --place, value /= 10)
        at[place] = char('0' + value % 10);
    return at + width;
}

} // namespace

QString rowTime()
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return rowTimeAt(qint64(now.tv_sec) * 1000000000 + now.tv_nsec);
}

QString rowTimeAt(qint64 unixNs)
{
    timespec now = {};
    now.tv_sec = time_t(unixNs / 1000000000);
    now.tv_nsec = long(unixNs % 1000000000);
    // The calendar and the offset from UTC change at most once a second: a logger's rows look the
    // zone up again only when the second has moved on (one thread writes rows, in both programs).
    static time_t lastSecond = -1;
    static tm local = {};
    if (now.tv_sec != lastSecond) {
        ::localtime_r(&now.tv_sec, &local);
        lastSecond = now.tv_sec;
    }
    const int offset = int(local.tm_gmtoff / 60);
    const int offsetMagnitude = std::abs(offset);
    // 2026-12-15T09:48:42.987+00:00
    char text[32];
    char *at = putDigits(text, local.tm_year + 1900, 4);
    *at++ = '-';
    at = putDigits(at, local.tm_mon + 1, 2);
    *at++ = '-';
    at = putDigits(at, local.tm_mday, 2);
    *at++ = 'T';
    at = putDigits(at, local.tm_hour, 2);
    *at++ = ':';
    at = putDigits(at, local.tm_min, 2);
    *at++ = ':';
    at = putDigits(at, local.tm_sec, 2);
    *at++ = '.';
    at = putDigits(at, int(now.tv_nsec / 1000000), 3);
    *at++ = offset < 0 ? '-' : '+';
    at = putDigits(at, offsetMagnitude / 60, 2);
    *at++ = ':';
    at = putDigits(at, offsetMagnitude % 60, 2);
    return QString::fromLatin1(text, at - text);
}

QString plainDecimal(const QString &text)
{
    const qsizetype sign = text.startsWith(u'-') ? 1 : 0;
    qsizetype digit = sign;
    while (digit + 1 < text.size() && text[digit] == u'0' && text[digit + 1].isDigit())
        ++digit;
    return digit == sign ? text : QString(text).remove(sign, digit - sign);
}

} // namespace fieldlog
