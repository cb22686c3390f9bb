// Soak: the window polling the simulated sensor in a long loop, its memory and answers counted.
#include "measurements.h"

namespace benchrun {

QList<SoakRow> soak(const Settings &settings, SimLog &log, QString *problem)
{
    progress(QStringLiteral("soak: %1 polls back to back, then the %2 ms loop for %3 s")
                 .arg(settings.soakPolls)
                 .arg(settings.loopMs)
                 .arg(settings.loopSeconds));
    log.refresh();
    const qint64 before = log.answers();
    QProcess driver;
    startDriver(driver, settings,
                {QStringLiteral("soak"), QStringLiteral("--polls"), QString::number(settings.soakPolls),
                 QStringLiteral("--period-ms"), QString::number(settings.loopMs), QStringLiteral("--seconds"),
                 QString::number(settings.loopSeconds)});
    // Generous: a poll is well under a millisecond on a pty, a second where an answer is lost.
    const int timeoutMs = int(std::min<qint64>(settings.soakPolls * 50 + settings.loopSeconds * 2000 + 120000,
                                               std::numeric_limits<int>::max()));
    // The back-to-back line comes out before the loop starts: the sensor's count at that moment
    // splits its answers between the two phases.
    qint64 atLoopStart = -1;
    const QStringList lines = finishDriver(driver, timeoutMs, problem, [&](const QString &line) {
        if (line.startsWith(QLatin1String("phase=back_to_back "))) {
            log.refresh();
            atLoopStart = log.answers();
            progress(QStringLiteral("soak: back to back done, the loop runs"));
        }
    });
    log.refresh();
    QList<SoakRow> rows;
    rows << SoakRow{QStringLiteral("back to back"), phaseLine(lines, QStringLiteral("back_to_back")), 0};
    rows << SoakRow{QStringLiteral("%1 ms loop (循环), %2")
                        .arg(settings.loopMs)
                        .arg(settings.loopSeconds % 60 == 0
                                 ? QStringLiteral("%1 min").arg(settings.loopSeconds / 60)
                                 : QStringLiteral("%1 s").arg(settings.loopSeconds)),
                    phaseLine(lines, QStringLiteral("loop")), 0};
    if (atLoopStart >= 0) {
        rows[0].sensorAnswers = atLoopStart - before;
        rows[1].sensorAnswers = log.answers() - atLoopStart;
    }
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("error=")))
            *problem += QLatin1Char(' ') + line;
    }
    return rows;
}

} // namespace benchrun
