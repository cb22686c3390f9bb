#include "rowfile.h"

#include "resultwriter.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fieldlog {

bool writeAllTo(int descriptor, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(descriptor, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        done += written;
    }
    return true;
}

RowFile::~RowFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool RowFile::open(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat status = {};
    char last = '\n';
    if (::fstat(descriptor, &status) == 0 && status.st_size > 0) {
        // Opened for writing only, so the last byte is read through a second descriptor.
        const int reader = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (reader < 0 || ::pread(reader, &last, 1, status.st_size - 1) != 1)
            last = 0; // not knowing, a newline too many is the safe side
        if (reader >= 0)
            ::close(reader);
    }
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = descriptor;
    m_wasEmpty = status.st_size == 0;
    m_freshLine = last != '\n';
    return true;
}

bool RowFile::append(const QByteArray &line)
{
    const QByteArray *bytes = &line;
    if (m_freshLine) {
        m_withNewline = '\n' + line;
        bytes = &m_withNewline;
    }
    // One write in all but the rarest case; should it be cut short (a full disk, a file size
    // limit), the rest is tried so that the system says why, and what went out is taken back.
    qsizetype done = 0;
    while (done < bytes->size()) {
        const ssize_t written =
            ::write(m_descriptor, bytes->constData() + done, size_t(bytes->size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            m_error = written < 0 ? errno : ENOSPC;
            break;
        }
        done += written;
    }
    if (done == bytes->size()) {
        m_freshLine = false;
        return true;
    }
    if (done > 0) {
        const off_t end = ::lseek(m_descriptor, 0, SEEK_END);
        // A part that cannot be taken back stays a torn row of its own, never the start of the next.
        if (end < done || ::ftruncate(m_descriptor, end - done) != 0)
            m_freshLine = true;
    }
    return false;
}

void RowLoss::lost(qint64 timeNs, int error)
{
    if (m_count++ == 0)
        m_firstNs = timeNs;
    m_lastNs = timeNs;
    m_problem = QStringLiteral("cannot write rows to %1: %2; rows are lost until it can")
                    .arg(m_where, QString::fromLocal8Bit(std::strerror(error)));
}

void RowLoss::written()
{
    if (m_count == 0) {
        m_problem.clear();
        return;
    }
    m_problem = QStringLiteral("writing rows to %1 again: %2 %3 lost between %4 and %5")
                    .arg(m_where, QString::number(m_count),
                         m_count == 1 ? QStringLiteral("row") : QStringLiteral("rows"), rowTimeAt(m_firstNs),
                         rowTimeAt(m_lastNs));
    m_count = 0;
}

} // namespace fieldlog
