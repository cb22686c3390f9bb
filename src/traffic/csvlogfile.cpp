#include "csvlogfile.h"

#include <QLocale>

namespace {

const QByteArray ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");
// Spreadsheet programs and RFC 4180 both expect CR LF between records.
const QByteArray RecordEnd = QByteArrayLiteral("\r\n");

QByteArray record(const QStringList &fields)
{
    QStringList quotedFields;
    quotedFields.reserve(fields.size());
    for (const QString &field : fields)
        quotedFields << CsvLogFile::quoted(field);
    return quotedFields.join(u',').toUtf8() + RecordEnd;
}

QString utcOffset(int seconds)
{
    const QChar sign = seconds < 0 ? u'-' : u'+';
    const int minutes = qAbs(seconds) / 60;
    return sign + QString::number(minutes / 60).rightJustified(2, u'0') + u':' +
           QString::number(minutes % 60).rightJustified(2, u'0');
}

} // namespace

CsvLogFile::CsvLogFile(QObject *parent) : QObject(parent) {}

CsvLogFile::~CsvLogFile() = default;

bool CsvLogFile::open(const QString &path, const QStringList &header)
{
    close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit failed(path, m_file.errorString());
        return false;
    }
    return writeAll(ByteOrderMark + record(header));
}

bool CsvLogFile::appendRow(const QStringList &fields)
{
    return isOpen() && writeAll(record(fields));
}

void CsvLogFile::close()
{
    if (m_file.isOpen())
        m_file.close();
}

bool CsvLogFile::writeAll(const QByteArray &bytes)
{
    // A full disk shows only at the flush (QFile buffers), a removed stick at either.
    if (m_file.write(bytes) != bytes.size() || !m_file.flush()) {
        fail();
        return false;
    }
    return true;
}

void CsvLogFile::fail()
{
    const QString reason = m_file.errorString();
    const QString path = m_file.fileName();
    // The close tries the flush once more and drops what it cannot write.
    m_file.close();
    emit failed(path, reason);
}

QString CsvLogFile::quoted(const QString &field)
{
    const bool needsQuotes = field.contains(u',') || field.contains(u'"') || field.contains(u'\n') ||
                             field.contains(u'\r') ||
                             (!field.isEmpty() && (field.front().isSpace() || field.back().isSpace()));
    if (!needsQuotes)
        return field;
    QString inner = field;
    inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString CsvLogFile::isoTime(const QDateTime &time)
{
    // The C locale whatever the operator's: digits and separators stay as ISO 8601 has them.
    return QLocale::c().toString(time, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           utcOffset(time.offsetFromUtc());
}
