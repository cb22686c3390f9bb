#include "resultwriter.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cstdio>

namespace cli {
namespace {

QString csvField(const QString &value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')))
        return value;
    return QLatin1Char('"') + QString(value).replace(QLatin1String("\""), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

QString jsonString(const QString &value)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString csvLine(const QList<Field> &fields, bool header)
{
    QStringList cells;
    for (const Field &field : fields)
        cells << csvField(header ? field.key : field.value);
    return cells.join(QLatin1Char(','));
}

QString jsonLine(const QList<Field> &fields)
{
    QStringList members;
    for (const Field &field : fields) {
        const bool number = field.kind == Field::Kind::Number && !field.value.isEmpty();
        members << jsonString(field.key) + QLatin1Char(':') +
                       (number ? field.value : field.value.isNull() ? QStringLiteral("null") : jsonString(field.value));
    }
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace

ResultWriter::ResultWriter(Format format) : m_format(format)
{
    m_out.open(stdout, QIODevice::WriteOnly);
}

bool ResultWriter::openFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = file.errorString();
        return false;
    }
    m_out.close();
    m_out.setFileName(path);
    m_out.open(QIODevice::WriteOnly | QIODevice::Append);
    // A file that already holds rows keeps its one header.
    m_headerDone = m_out.size() > 0;
    return true;
}

bool ResultWriter::write(const Record &record)
{
    QString lines;
    switch (m_format) {
    case Format::Text:
        lines = record.text + QLatin1Char('\n');
        break;
    case Format::Csv:
        if (!m_headerDone)
            lines = csvLine(record.fields, true) + QLatin1Char('\n');
        lines += csvLine(record.fields, false) + QLatin1Char('\n');
        break;
    case Format::Json:
        lines = jsonLine(record.fields) + QLatin1Char('\n');
        break;
    }
    const QByteArray bytes = lines.toUtf8();
    const bool whole = m_out.write(bytes) == bytes.size() && m_out.flush();
    m_headerDone = true;
    return whole;
}

QString rowTime()
{
    const QDateTime local = QDateTime::currentDateTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString plainDecimal(const QString &text)
{
    static const QRegularExpression leadingZeros(QStringLiteral("^(-?)0+(?=\\d)"));
    return QString(text).replace(leadingZeros, QStringLiteral("\\1"));
}

} // namespace cli
