#include "portmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Nothing, with why in *error when given.
template <typename T = QString> std::optional<T> failWith(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

// How much of a ports/comN file is read for its device: a path or an address is one short line,
// perhaps after a blank line or two that an editor left.
constexpr qint64 MaxEntryBytes = 4096;
constexpr int MaxEntryLines = 8;

bool makePortsDir(const QString &entry, QString *error)
{
    const QString dir = QFileInfo(entry).absolutePath();
    if (QFileInfo(dir).isDir() || QDir().mkpath(dir))
        return true;
    return fail(error, QFileInfo::exists(dir) ? QStringLiteral("%1 is not a directory").arg(dir)
                                              : QStringLiteral("cannot make %1").arg(dir));
}

// rename(2) replaces the target in one step; QFile::rename would refuse an existing one.
bool replaceWith(const QString &made, const QString &entry, QString *error)
{
    if (std::rename(QFile::encodeName(made).constData(), QFile::encodeName(entry).constData()) == 0)
        return true;
    const QString why = systemError();
    QFile::remove(made);
    return fail(error, why);
}

} // namespace

QString portEntryPath(int port, const QString &homeDir)
{
    return QDir(homeDir).filePath(QStringLiteral("ports/com%1").arg(port));
}

std::optional<QString> mappedPortDevice(int port, const QString &homeDir, QString *fault)
{
#ifdef Q_OS_WIN
    Q_UNUSED(homeDir);
    Q_UNUSED(fault);
    return QStringLiteral("COM%1").arg(port);
#else
    const QString entry = portEntryPath(port, homeDir);
    const QFileInfo info(entry);
    if (info.isSymLink()) {
        // QFileInfo names only the first step of a chain; the system follows it whole and says
        // where it comes back on itself.
        struct stat followed;
        if (::stat(QFile::encodeName(entry).constData(), &followed) != 0 && errno == ELOOP)
            return failWith(fault, QStringLiteral("%1 is a symbolic link loop").arg(entry));
        return info.symLinkTarget();
    }
    if (!info.isFile())
        return defaultPortDevice(port);
    QFile file(entry);
    if (!file.open(QIODevice::ReadOnly))
        return failWith(fault, QStringLiteral("%1 cannot be read: %2").arg(entry, file.errorString()));
    // Bounded: the entry may be anything a user put there, a large file or a device among them.
    const QByteArray head = file.read(MaxEntryBytes);
    if (head.isEmpty())
        return defaultPortDevice(port); // an empty file is no entry, as the port map shows it
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 0; i < lines.size() && i < MaxEntryLines; ++i) {
        // A last line cut off by the bound is not taken: it may be half a path.
        if (i == lines.size() - 1 && head.size() == MaxEntryBytes)
            break;
        const QString line = QString::fromLocal8Bit(lines[i]).trimmed();
        if (!line.isEmpty())
            return line;
    }
    return failWith(fault, QStringLiteral("%1 names no device or address: its first lines are blank").arg(entry));
#endif
}

QString portDevice(int port, const QString &homeDir)
{
    return mappedPortDevice(port, homeDir).value_or(portEntryPath(port, homeDir));
}

QString defaultPortDevice(int port)
{
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

bool looksLikePortName(const QString &text)
{
    static const QRegularExpression comPort(QStringLiteral("^COM[0-9]+$"), QRegularExpression::CaseInsensitiveOption);
    return comPort.match(text).hasMatch();
}

std::optional<int> parsePortName(const QString &text, QString *error)
{
    if (!looksLikePortName(text))
        return failWith<int>(error, QStringLiteral("'%1' is not a port name such as COM1").arg(text));
    bool ok = false;
    const int number = QStringView(text).mid(3).toInt(&ok);
    if (!ok || number < FirstPortNumber || number > LastPortNumber)
        return failWith<int>(error, QStringLiteral("%1 is out of range; give COM%2 to COM%3")
                                   .arg(text.toUpper())
                                   .arg(FirstPortNumber)
                                   .arg(LastPortNumber));
    return number;
}

std::optional<QString> deviceForPortName(const QString &port, const QString &homeDir, QString *error)
{
    if (!looksLikePortName(port))
        return port;
    const std::optional<int> number = parsePortName(port, error);
    if (!number)
        return std::nullopt;
    QString fault;
    const std::optional<QString> device = mappedPortDevice(*number, homeDir, &fault);
    if (!device)
        return failWith(error, QStringLiteral("COM%1: %2").arg(*number).arg(fault));
    return device;
}

PortEntryKind portEntryKind(int port, const QString &homeDir)
{
    const QFileInfo info(portEntryPath(port, homeDir));
    if (info.isSymLink())
        return PortEntryKind::Link;
    if (info.isFile() && portDevice(port, homeDir) != defaultPortDevice(port))
        return PortEntryKind::File;
    return PortEntryKind::Default;
}

bool writePortLink(int port, const QString &homeDir, const QString &device, QString *error)
{
    const QString entry = portEntryPath(port, homeDir);
    if (!makePortsDir(entry, error))
        return false;
    // A name of our own beside the entry: the link is made under it, then renamed over the entry.
    QTemporaryFile reserved(entry + QStringLiteral(".XXXXXX"));
    if (!reserved.open())
        return fail(error, reserved.errorString());
    const QString made = reserved.fileName();
    reserved.close();
    reserved.remove();
#ifdef Q_OS_UNIX
    if (::symlink(QFile::encodeName(device).constData(), QFile::encodeName(made).constData()) != 0)
        return fail(error, systemError());
#else
    if (!QFile::link(device, made))
        return fail(error, QStringLiteral("cannot make a link to %1").arg(device));
#endif
    return replaceWith(made, entry, error);
}

bool writePortFile(int port, const QString &homeDir, const QString &line, QString *error)
{
    const QString entry = portEntryPath(port, homeDir);
    if (!makePortsDir(entry, error))
        return false;
    // Not QSaveFile: it follows a symbolic link, and the entry being replaced may be one to a device.
    QTemporaryFile made(entry + QStringLiteral(".XXXXXX"));
    made.setAutoRemove(false);
    if (!made.open())
        return fail(error, made.errorString());
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    const bool written = made.write(bytes) == bytes.size() && made.flush();
    const QString why = made.errorString();
    // Readable as the rest of the home directory, not only by its owner as a temporary file is.
    made.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    made.close();
    if (!written) {
        QFile::remove(made.fileName());
        return fail(error, why);
    }
    return replaceWith(made.fileName(), entry, error);
}

bool removePortEntry(int port, const QString &homeDir, QString *error)
{
#ifdef Q_OS_UNIX
    const QByteArray entry = QFile::encodeName(portEntryPath(port, homeDir));
    // unlink removes a link itself, never the device it names.
    if (::unlink(entry.constData()) == 0 || errno == ENOENT || errno == ENOTDIR)
        return true;
    return fail(error, systemError());
#else
    QFile entry(portEntryPath(port, homeDir));
    if (!entry.exists() || entry.remove())
        return true;
    return fail(error, entry.errorString());
#endif
}
