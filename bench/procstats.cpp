// Kernel figures for the bench, read from /proc and the POSIX clocks rather than Qt, so that the
// same clock can be compared across processes.
#include "procstats.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <ctime>
#include <sys/types.h>
#include <sys/utsname.h>

namespace procstats {

qint64 monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

static qint64 statusKiB(const char *field, const QString &process = QStringLiteral("self"))
{
    QFile file(QStringLiteral("/proc/%1/status").arg(process));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 residentKiB()
{
    return statusKiB("VmRSS");
}

qint64 peakResidentKiB()
{
    return statusKiB("VmHWM");
}

qint64 residentKiB(qint64 pid)
{
    return statusKiB("VmRSS", QString::number(pid));
}

qint64 ownCpuNs()
{
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return qint64(used.tv_sec) * 1000000000 + used.tv_nsec;
}

MachineCpu machineCpu()
{
    QFile file(QStringLiteral("/proc/stat"));
    MachineCpu cpu;
    if (!file.open(QIODevice::ReadOnly))
        return cpu;
    // "cpu  user nice system idle iowait irq softirq steal guest guest_nice"; guest time is
    // already counted in user.
    const QList<QByteArray> fields = file.readLine().simplified().split(' ');
    for (int i = 1; i <= 8 && i < fields.size(); ++i)
        cpu.total += fields[i].toLongLong();
    cpu.steal = fields.value(8).toLongLong();
    return cpu;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> fields = file.readAll().split(' ');
    return QString::fromLatin1(fields.mid(0, 3).join(' '));
}

std::optional<qint64> processCpuNs(qint64 pid)
{
    // The process CPU-time clock is kept to the nanosecond, where /proc/<pid>/stat counts ticks
    // of 10 ms: too coarse for a few hundred polls of a fraction of a millisecond each.
    clockid_t clock;
    if (::clock_getcpuclockid(pid_t(pid), &clock) != 0)
        return std::nullopt;
    timespec used{};
    if (::clock_gettime(clock, &used) != 0)
        return std::nullopt;
    return qint64(used.tv_sec) * 1000000000 + used.tv_nsec;
}

static QString cpuModel()
{
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown CPU");
    static const QRegularExpression model(QStringLiteral("^(model name|Model|cpu model)\\s*:\\s*(.+)$"),
                                          QRegularExpression::MultilineOption);
    const auto match = model.match(QString::fromLocal8Bit(file.readAll()));
    return match.hasMatch() ? match.captured(2).trimmed() : QStringLiteral("unknown CPU");
}

QString machineLine()
{
    utsname names{};
    QString kernel = QStringLiteral("unknown kernel");
    if (::uname(&names) == 0)
        kernel = QStringLiteral("%1 %2 %3")
                     .arg(QString::fromLocal8Bit(names.sysname), QString::fromLocal8Bit(names.release),
                          QString::fromLocal8Bit(names.machine));
    return QStringLiteral("%1 · %2 · %3 cores · Qt %4")
        .arg(kernel, cpuModel())
        .arg(QThread::idealThreadCount())
        .arg(QString::fromLatin1(qVersion()));
}

} // namespace procstats
