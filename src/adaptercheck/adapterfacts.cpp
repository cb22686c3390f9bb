/*
 * Reads what Linux itself records, in the device node, the user and group databases, /proc and
 * sysfs, into plain structs, and passes no judgement on it. A failed read shows up as a default,
 * an empty text, an empty optional or a flag in the result, not as an error. readDeviceFacts comes
 * first: the path it resolves is what readHolders compares descriptors with and what latencyTimer
 * takes the sysfs name from, so neither of them works on a link such as a by-id name.
 */
#include "adapterfacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace adaptercheck {
namespace {

// A uid the database has no entry for, as can happen in a container, is shown as its number.
QString userName(unsigned uid)
{
    const passwd *entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

QString groupName(unsigned gid)
{
    const group *entry = ::getgrgid(gid);
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(gid);
}

// readlink writes no terminating zero, so the returned length bounds the text. A failure, such as
// a descriptor closed meanwhile, gives an empty string.
QString linkTarget(const QByteArray &link)
{
    char target[4096];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    return length > 0 ? QString::fromLocal8Bit(target, int(length)) : QString();
}

// The pseudo-terminal number of /dev/pts/N, or -1.
int ptsIndex(const QString &device)
{
    static const QString prefix = QStringLiteral("/dev/pts/");
    if (!device.startsWith(prefix))
        return -1;
    // /dev/pts/3 gives 3, while /dev/pts/ptmx has the prefix but no number and gives -1.
    bool ok = false;
    const int index = device.mid(prefix.size()).toInt(&ok);
    return ok ? index : -1;
}

// Which pseudo-terminal a descriptor on the multiplexer is the master of: its fdinfo says.
int masterIndex(const QByteArray &fdinfo)
{
    QFile file(QString::fromLocal8Bit(fdinfo));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The label is ten characters long; what follows it is a tab and the number, hence the trim.
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("tty-index:"))
            return line.mid(10).trimmed().toInt();
    return -1;
}

} // namespace

DeviceFacts readDeviceFacts(const QString &path)
{
    DeviceFacts facts;
    facts.path = path;
    facts.device = QFileInfo(path).canonicalFilePath();
    struct stat node
    {
    };
    // A dangling link resolves to an empty path. That and a failed stat both leave exists false,
    // with the given path kept for the message.
    if (facts.device.isEmpty() || ::stat(QFile::encodeName(facts.device).constData(), &node) != 0)
        return facts;
    facts.exists = true;
    facts.characterDevice = S_ISCHR(node.st_mode);
    facts.mode = node.st_mode & 07777;
    facts.uid = node.st_uid;
    facts.gid = node.st_gid;
    facts.ownerName = userName(node.st_uid);
    facts.groupName = groupName(node.st_gid);
    return facts;
}

UserFacts readUserFacts()
{
    UserFacts facts;
    facts.uid = ::geteuid();
    facts.name = userName(facts.uid);
    facts.processGroups << ::getegid();
    // getgroups may leave out the effective group, so that one is added beforehand and skipped
    // here if it comes up again.
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        QList<gid_t> groups(count);
        const int got = ::getgroups(count, groups.data());
        for (int i = 0; i < got; ++i)
            if (!facts.processGroups.contains(groups[i]))
                facts.processGroups << groups[i];
    }
    // The database may list a group the user joined after this session began.
    if (const passwd *entry = ::getpwuid(facts.uid)) {
        // Copied because getpwuid's entry lives in static storage that a later lookup may
        // overwrite.
        const QByteArray name = entry->pw_name;
        const gid_t primary = entry->pw_gid;
        int size = 64;
        QList<gid_t> groups(size);
        // With more than 64 groups the first call fails and sets size to the number needed, which
        // the second call then has room for.
        if (::getgrouplist(name.constData(), primary, groups.data(), &size) < 0) {
            groups.resize(size);
            ::getgrouplist(name.constData(), primary, groups.data(), &size);
        }
        for (int i = 0; i < size && i < groups.size(); ++i)
            facts.databaseGroups << groups[i];
    }
    return facts;
}

// Compares the target of each descriptor link under /proc with the resolved device path, and
// yields one Holder per process however many descriptors it has on the device.
Holders readHolders(const QString &device)
{
    Holders found;
    const int pts = ptsIndex(device);
    const qint64 self = ::getpid();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pidText : pids) {
        bool numeric = false;
        const qint64 pid = pidText.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QByteArray fdDir = "/proc/" + pidText.toLatin1() + "/fd";
        DIR *dir = ::opendir(fdDir.constData());
        if (!dir) {
            // A process that ended meanwhile is no loss; one of another user is.
            if (errno == EACCES || errno == EPERM)
                found.sawEveryProcess = false;
            continue;
        }
        bool holds = false;
        bool master = false;
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const QByteArray link = fdDir + '/' + entry->d_name;
            const QString target = linkTarget(link);
            if (target == device)
                holds = true;
            else if (pts >= 0 &&
                     (target == QLatin1String("/dev/ptmx") || target == QLatin1String("/dev/pts/ptmx")))
                master =
                    master || masterIndex("/proc/" + pidText.toLatin1() + "/fdinfo/" + entry->d_name) == pts;
        }
        ::closedir(dir);
        // A process with only the master open does not hold the device itself and is left out;
        // ownsPair marks one that has both ends open.
        if (!holds)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        Holder holder;
        holder.pid = pid;
        holder.command =
            comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        holder.ownsPair = master;
        holder.thisProcess = pid == self;
        found.holders << holder;
    }
    return found;
}

QString latencyTimerPath(const QString &device)
{
    // /dev/ttyUSB0 gives /sys/class/tty/ttyUSB0/device/latency_timer.
    return QStringLiteral("/sys/class/tty/%1/device/latency_timer").arg(QFileInfo(device).fileName());
}

std::optional<int> latencyTimer(const QString &device)
{
    // A pseudo-terminal's number is no name under /sys/class/tty.
    if (ptsIndex(device) >= 0)
        return std::nullopt;
    QFile file(latencyTimerPath(device));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const int ms = file.readAll().trimmed().toInt(&ok);
    return ok ? std::optional<int>(ms) : std::nullopt;
}

} // namespace adaptercheck
