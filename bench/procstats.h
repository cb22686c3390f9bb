// What the bench reads from the kernel: the monotonic clock every process shares, this process's
// resident memory, another process's CPU time, and a one-line description of the machine.
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace procstats {

// CLOCK_MONOTONIC in nanoseconds: comparable between processes on this machine.
qint64 monotonicNs();

// VmRSS (or VmHWM) of this process in KiB, from /proc/self/status; -1 when it cannot be read.
qint64 residentKiB();
qint64 peakResidentKiB();
// VmRSS of another process, the same way.
qint64 residentKiB(qint64 pid);

// User plus system CPU time of this process (all threads), in nanoseconds.
qint64 ownCpuNs();

// User plus system CPU time of all threads of a running process, in nanoseconds.
std::optional<qint64> processCpuNs(qint64 pid);

// The machine's CPU time so far, all cores, in clock ticks: in total and stolen by the host.
struct MachineCpu
{
    qint64 total = 0;
    qint64 steal = 0;
};
MachineCpu machineCpu();

// The 1, 5 and 15 minute load averages, as /proc/loadavg gives them.
QString loadAverage();

// uname -srm, the CPU model, the number of cores and the Qt version, as one line.
QString machineLine();

} // namespace procstats
