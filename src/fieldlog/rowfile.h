// A file of rows that a crash, a full disk or a power cut cannot leave with two rows joined: each row
// goes out in one write to a file opened for appending, a row cut short is taken back, and a file
// found with a torn last row gets a newline before the first new one.
#pragma once

#include <QByteArray>
#include <QString>

namespace fieldlog {

// The whole of bytes to a descriptor that cannot take a part back (standard output, a pipe), or
// false with errno set.
bool writeAllTo(int descriptor, const QByteArray &bytes);

class RowFile
{
public:
    RowFile() = default;
    ~RowFile();
    RowFile(const RowFile &) = delete;
    RowFile &operator=(const RowFile &) = delete;

    // Opens path for appending, creating it if need be.
    bool open(const QString &path, QString *error);
    bool isOpen() const { return m_descriptor >= 0; }
    // Whether the file held nothing when it was opened (a CSV header goes only into an empty file).
    bool wasEmpty() const { return m_wasEmpty; }

    // line (its newline included) whole, or none of it: false, with the system's errno in error().
    bool append(const QByteArray &line);
    int error() const { return m_error; }

private:
    int m_descriptor = -1;
    bool m_wasEmpty = true;
    // The file may end in part of a row (found so, or a cut short row that could not be taken
    // back): the next row starts with a newline of its own.
    bool m_freshLine = false;
    int m_error = 0;
    QByteArray m_withNewline;
};

// The rows an output could not write, for the logger's messages: the reason once when writing
// stops, and how many were lost, and when, once it goes again.
class RowLoss
{
public:
    explicit RowLoss(QString where) : m_where(std::move(where)) {}

    // A row of this time was lost; error is the system's errno.
    void lost(qint64 timeNs, int error);
    // A row was written: while rows are lost and for the row that ends their loss, problem() says so.
    void written();
    QString problem() const { return m_problem; }

private:
    QString m_where;
    QString m_problem;
    qint64 m_count = 0;
    qint64 m_firstNs = 0;
    qint64 m_lastNs = 0;
};

} // namespace fieldlog
