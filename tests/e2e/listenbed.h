// What the listener's end-to-end tests share: how long they wait on a process, how they stop one,
// and what kt-sensor as the site's master traced with -v.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <csignal>

namespace listenbed {

// A bound for waiting on the processes, never a measure of speed.
constexpr int PatienceMs = 30000;

// SIGTERM by the process id, as a technician's Ctrl-C; killed only when it will not end.
inline void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(PatienceMs)) {
        process.kill();
        process.waitForFinished();
    }
}

// Each request the master sent, and the outcome of its exchange in the master's words ("normal",
// "no answer", "exception 02 (illegal data address)").
struct MasterTrace
{
    QStringList requests;
    QStringList outcomes;
};

inline MasterTrace masterTrace(const QString &stderrText)
{
    static const QRegularExpression tx(QStringLiteral("^\\S+ tx ([0-9A-F ]+)$"));
    static const QRegularExpression rx(QStringLiteral("^\\S+ rx (?:[0-9A-F ]+|-) \\[([^,\\]]+)"));
    MasterTrace trace;
    for (const QString &line : stderrText.split(u'\n')) {
        if (const auto match = tx.match(line); match.hasMatch()) {
            trace.requests << match.captured(1).trimmed();
        } else if (const auto match = rx.match(line); match.hasMatch()) {
            // Late bytes the master read before its next request belong to no exchange of its own.
            if (match.captured(1) != QLatin1String("late answer"))
                trace.outcomes << match.captured(1);
        }
    }
    return trace;
}

} // namespace listenbed
