/*
 * Formats a record as one line of plain text, CSV or JSON and writes it directly to a descriptor.
 * That is standard output until openFile succeeds and puts the file's in its place. The line is
 * built whole in m_line before anything is written, with the CSV header ahead of the first row
 * where one is due. openFile sets the header state from the file's size, so it belongs before the
 * first write.
 */
#include "resultwriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace cli {
namespace {

// A field with a comma, quote or newline is enclosed in quotes and its own quotes are doubled: a"b
// becomes "a""b".
void appendCsvField(QByteArray &line, const QString &value)
{
    const bool quoted = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
                        value.contains(QLatin1Char('\n'));
    if (!quoted) {
        line += value.toUtf8();
        return;
    }
    line += '"' + QString(value).replace(QLatin1String("\""), QLatin1String("\"\"")).toUtf8() + '"';
}

void appendJsonString(QByteArray &line, const QString &value)
{
    QString escaped;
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
    line += '"' + escaped.toUtf8() + '"';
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
        // A number is copied without quotes or checks, so its text must already be valid JSON.
        // Otherwise a null QString becomes null, and an empty but non-null one becomes "".
        if (field.kind == Field::Kind::Number && !field.value.isEmpty())
            line += field.value.toLatin1();
        else if (field.value.isNull())
            line += "null";
        else
            appendJsonString(line, field.value);
    }
    line += "}\n";
}

// The whole of bytes, or false.
bool writeAll(int descriptor, const QByteArray &bytes)
{
    // write may take only part of the bytes, so the loop goes on from done; an interrupted call is
    // repeated. After a failure, part of the line may already be out.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(descriptor, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

ResultWriter::ResultWriter(Format format) : m_format(format), m_descriptor(STDOUT_FILENO) {}

bool ResultWriter::openFile(const QString &path, QString *error)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        *error = m_file.errorString();
        return false;
    }
    // The descriptor still belongs to m_file, which has to stay open as long as rows are written.
    m_descriptor = m_file.handle();
    // A file that already holds rows keeps its one header.
    m_headerDone = m_file.size() > 0;
    return true;
}

bool ResultWriter::write(const Record &record)
{
    // Straight to the descriptor: the row is on its way (flushed) when this returns.
    m_line.clear();
    switch (m_format) {
    case Format::Text:
        m_line += record.text.toUtf8() + '\n';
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
    m_headerDone = true;
    return writeAll(m_descriptor, m_line);
}

QString rowTime()
{
    // localtime_r, unlike QDateTime's local time, does not look at the zone file again on every
    // call: a logger's rows stay cheap.
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local = {};
    ::localtime_r(&now.tv_sec, &local);
    const int offset = int(local.tm_gmtoff / 60);
    char text[64];
    // The sign is printed apart from the hours, since division would lose it: an offset of -30
    // minutes has 0 hours and must read -00:30. Milliseconds are cut, not rounded, so they never
    // reach 1000.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  int(now.tv_nsec / 1000000), offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
    return QString::fromLatin1(text);
}

// Drops leading zeros, which JSON does not allow in a number, but keeps one that no digit follows:
// "-007.5" gives "-7.5", "000" gives "0" and "0.5" stays.
QString plainDecimal(const QString &text)
{
    const qsizetype sign = text.startsWith(u'-') ? 1 : 0;
    qsizetype digit = sign;
    while (digit + 1 < text.size() && text[digit] == u'0' && text[digit + 1].isDigit())
        ++digit;
    return text.left(sign) + text.mid(digit);
}

} // namespace cli
