#include "clipoller.h"

#include <csignal>

namespace clipoller {

QStringList arguments(const QString &port, int intervalMs)
{
    // csv to a discarded standard output: the per-row formatting and write are part of the cost.
    return {QStringLiteral("read"), QStringLiteral("--port"), port, QStringLiteral("--baud"), QStringLiteral("9600"),
            QStringLiteral("--address"), QStringLiteral("1"), QStringLiteral("--count"), QStringLiteral("0"),
            QStringLiteral("--interval"), QString::number(intervalMs), QStringLiteral("--format"), QStringLiteral("csv")};
}

QString rowName(int intervalMs)
{
    return QStringLiteral("kt-sensor read --interval %1").arg(intervalMs);
}

void run(const QString &program, const QString &port, int intervalMs,
         const std::function<void(QProcess &)> &measure, QString *note)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments(port, intervalMs));
    if (!process.waitForStarted(10000)) {
        *note = QStringLiteral("did not start: %1").arg(process.errorString());
        return;
    }
    measure(process);
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        *note += QStringLiteral(" exit code %1 after SIGTERM").arg(process.exitCode());
}

} // namespace clipoller
