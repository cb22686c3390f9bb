// Start-up time of fresh window processes and the latency from request to decoded and painted answer.
#include "measurements.h"

namespace benchrun {

// Both ends of each launch time come from the monotonic clock, read here and in the driver
// process, so they can be subtracted. A failed launch adds no time and leaves its text in problem,
// where a later failure replaces it; the vectors can therefore hold fewer entries than there were
// launches.
StartupFigures startup(const Settings &settings)
{
    progress(QStringLiteral("start-up: %1 launches").arg(settings.launches));
    StartupFigures figures;
    for (int i = 0; i < settings.launches; ++i) {
        QProcess driver;
        const qint64 launched = procstats::monotonicNs();
        startDriver(driver, settings, {QStringLiteral("startup")});
        QString problem;
        const QStringList lines = finishDriver(driver, 30000, &problem);
        const auto said = words(lines.value(0));
        // A missing or unreadable number turns into 0, which is why 0 below means that no time was
        // reported.
        const qint64 shown = said.value(QStringLiteral("shown_ns")).toLongLong();
        if (!problem.isEmpty() || shown == 0) {
            figures.problem = problem.isEmpty() ? QStringLiteral("no shown time") : problem;
            continue;
        }
        if (said.value(QStringLiteral("port_open")) != QLatin1String("1"))
            ++figures.portClosed;
        // Nanoseconds become milliseconds: a window shown 350,000,000 ns after launched counts as
        // 350 ms. The second figure starts at the entry into main(), so it leaves out creating and
        // loading the process.
        figures.launchMs.push_back((shown - launched) / 1e6);
        figures.inMainMs.push_back((shown - said.value(QStringLiteral("main_ns")).toLongLong()) / 1e6);
        QThread::msleep(200);
    }
    return figures;
}

LatencyFigures latency(const Settings &settings, SimLog &log)
{
    progress(QStringLiteral("latency: %1 polls at the %2 ms loop")
                 .arg(settings.latencyPolls)
                 .arg(settings.latencyMs));
    LatencyFigures figures;
    log.refresh();
    // The log can already hold answers from earlier measurements. This count is where the present
    // run begins: with 1000 logged before, its first answer is at index 1000.
    const qint64 mark = log.answers();
    QProcess driver;
    startDriver(driver, settings,
                {QStringLiteral("latency"), QStringLiteral("--polls"), QString::number(settings.latencyPolls),
                 QStringLiteral("--period-ms"), QString::number(settings.latencyMs)});
    // Three times the nominal length plus a minute: 200 polls at 50 ms may take 90 s.
    const QStringList lines =
        finishDriver(driver, int(settings.latencyPolls * settings.latencyMs * 3 + 60000), &figures.problem);
    log.refresh();
    std::vector<std::pair<qint64, qint64>> answers;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("answer "))) {
            const QStringList parts = line.split(QLatin1Char(' '));
            answers.emplace_back(parts.value(1).toLongLong(), parts.value(2).toLongLong());
        } else if (line.startsWith(QLatin1String("phase="))) {
            const auto said = words(line);
            figures.polls = said.value(QStringLiteral("polls")).toLongLong();
            figures.answers = said.value(QStringLiteral("answers")).toLongLong();
        }
    }
    const std::vector<qint64> &sent = log.answerTimes();
    figures.sensorAnswers = log.answers() - mark;
    // Answers pair up in order only when none went missing on either side.
    if (figures.sensorAnswers != qint64(answers.size()) || figures.answers != qint64(answers.size())) {
        figures.problem += QStringLiteral(" sensor sent %1 answers, window decoded %2: not paired")
                               .arg(figures.sensorAnswers)
                               .arg(answers.size());
        return figures;
    }
    for (size_t i = 0; i < answers.size(); ++i) {
        // The i-th answer the window decoded belongs to the i-th the sensor sent after mark. A
        // time of 0 on either side means there is none, and the pair is dropped.
        const qint64 drained = sent[size_t(mark) + i];
        if (drained == 0 || answers[i].first == 0)
            continue;
        figures.decodedMs.push_back((answers[i].first - drained) / 1e6);
        // An answer without a paint time still counts as decoded, so paintedMs can be shorter than
        // decodedMs.
        if (answers[i].second != 0)
            figures.paintedMs.push_back((answers[i].second - drained) / 1e6);
    }
    return figures;
}

} // namespace benchrun
