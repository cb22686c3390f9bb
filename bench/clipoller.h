// kt-sensor as a poller for the processor-time comparison: the same request as mbpoll's (registers 0
// and 1 of address 1) at the same interval, started on the client end of the line and stopped with
// SIGTERM as a user stops a logger.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

namespace clipoller {

QStringList arguments(const QString &port, int intervalMs);
QString rowName(int intervalMs);

// Starts program, hands the running process to measure, then stops it; problems go to *note.
void run(const QString &program, const QString &port, int intervalMs,
         const std::function<void(QProcess &)> &measure, QString *note);

} // namespace clipoller
