// The CSV file both recordings write (traffic rows and measurement rows): UTF-8 with a byte-order
// mark so spreadsheet programs read the Chinese right, a header row, and every row flushed as it
// is written. A file that fails is reported once and the recording stops there.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QStringList>

class CsvLogFile : public QObject
{
    Q_OBJECT
public:
    explicit CsvLogFile(QObject *parent = nullptr);
    ~CsvLogFile() override;

    // Creates or empties the file and writes the mark and the header. On failure emits failed()
    // and returns false.
    bool open(const QString &path, const QStringList &header);
    // Writes one row and flushes it. When the write or the flush fails, closes the file, emits
    // failed() and returns false; later calls return false without a word.
    bool appendRow(const QStringList &fields);
    void close();

    bool isOpen() const { return m_file.isOpen(); }
    QString fileName() const { return m_file.fileName(); }

    // A field as CSV carries it: quoted when it holds a comma, a quote, a line break or blanks at
    // its ends, with inner quotes doubled.
    static QString quoted(const QString &field);
    // ISO 8601 local time with milliseconds and the UTC offset: 2026-12-15T08:41:29.123+08:00.
    static QString isoTime(const QDateTime &time);

signals:
    // path and the system's reason, untranslated; the window says it through its message seam.
    void failed(const QString &path, const QString &reason);

private:
    bool writeAll(const QByteArray &bytes);
    void fail();

    QFile m_file;
};
