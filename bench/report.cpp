// The markdown report of every figure the bench measured.
#include "measurements.h"

namespace benchrun {

namespace {

QString faultsOf(const QHash<QString, QString> &f)
{
    QStringList faults;
    for (const char *key :
         {"timeouts", "unexpected", "line_events", "wrong_values", "swallowed", "messages"}) {
        const QString value = f.value(QLatin1String(key));
        if (!value.isEmpty() && value != QLatin1String("0"))
            faults << QStringLiteral("%1 %2").arg(QLatin1String(key), value);
    }
    if (!faults.isEmpty() && !f.value(QStringLiteral("last_message")).isEmpty())
        faults << QStringLiteral("last box \"%1\"").arg(f.value(QStringLiteral("last_message")));
    return faults.isEmpty() ? QStringLiteral("none") : faults.join(QStringLiteral(", "));
}

} // namespace

void report(const Settings &settings, const QList<SoakRow> &soakRows, const QString &soakProblem,
            const QList<CpuRow> &cpuRows, const StartupFigures &start, const LatencyFigures &lat)
{
    out(QStringLiteral("## kt-sensor-tool bench"));
    out();
    out(QStringLiteral("- Machine: %1").arg(procstats::machineLine()));
    const procstats::MachineCpu cpuAfter = procstats::machineCpu();
    const qint64 total = cpuAfter.total - settings.cpuBefore.total;
    out(QStringLiteral(
            "- Load average (1, 5, 15 min): %1 before the run, %2 after it; CPU stolen by the host "
            "during the run: %3 %")
            .arg(settings.loadBefore, procstats::loadAverage())
            .arg(total > 0 ? 100.0 * double(cpuAfter.steal - settings.cpuBefore.steal) / double(total) : 0, 0,
                 'f', 1));
    out(QStringLiteral("- Run: %1, `%2`")
            .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")),
                 settings.command));
    out(QStringLiteral(
        "- Line: socat pty pair, 9600 8N1 as set (a pty does not pace bytes), kt-sensor-sim "
        "--timestamps with registers 0=2345, 1=2600; the window is MainWindow over QSerialLink, "
        "QT_QPA_PLATFORM=offscreen"));
    out();

    out(QStringLiteral("| Soak | polls sent | answers decoded | lost | sensor answered | wall time | polls/s "
                       "| CPU per poll | repaints per poll | VmRSS start | at half | at end | faults |"));
    out(QStringLiteral("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"));
    for (const SoakRow &row : soakRows) {
        const auto &f = row.figures;
        if (f.isEmpty()) {
            out(QStringLiteral("| %1 | no figures: %2 | | | | | | | | | | | |").arg(row.name, soakProblem));
            continue;
        }
        const qint64 polls = f.value(QStringLiteral("polls")).toLongLong();
        const qint64 answers = f.value(QStringLiteral("answers")).toLongLong();
        const double seconds = f.value(QStringLiteral("seconds")).toDouble();
        const double cpuMs = f.value(QStringLiteral("cpu_ns")).toDouble() / 1e6;
        const double repaints = f.value(QStringLiteral("repaints")).toDouble();
        out(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 s | %7 | %8 | %9 | %10 | %11 | %12 | %13 |")
                .arg(row.name)
                .arg(polls)
                .arg(answers)
                .arg(polls - answers)
                .arg(row.sensorAnswers)
                .arg(seconds, 0, 'f', 1)
                .arg(seconds > 0 ? polls / seconds : 0, 0, 'f', 0)
                .arg(ms(polls > 0 ? cpuMs / double(polls) : NAN),
                     QString::number(polls > 0 ? repaints / double(polls) : 0, 'f', 2),
                     kib(f.value(QStringLiteral("rss_start_kib"))),
                     kib(f.value(QStringLiteral("rss_half_kib"))),
                     kib(f.value(QStringLiteral("rss_end_kib"))), faultsOf(f)));
    }
    out();

    out(QStringLiteral("| CPU per poll transaction, %1 s each in %2 alternating rounds | transactions "
                       "| user+sys CPU | per transaction | per round |")
            .arg(settings.cpuSeconds)
            .arg(settings.cpuRounds));
    out(QStringLiteral("|---|---:|---:|---:|---:|"));
    const auto joined = [](const std::vector<double> &values, const std::function<QString(double)> &show) {
        QStringList parts;
        for (const double value : values)
            parts << show(value);
        return parts.join(QStringLiteral(", "));
    };
    for (const CpuRow &row : cpuRows) {
        if (!row.ok) {
            out(QStringLiteral("| %1 | failed: %2 | | | |").arg(row.name, row.note));
            continue;
        }
        out(QStringLiteral("| %1 | %2 | %3 | %4 | %5 |")
                .arg(row.name)
                .arg(row.transactions)
                .arg(ms(row.cpuNs / 1e6), ms(row.perTransactionMs()), joined(row.perRoundMs, ms)));
    }
    // Each poller against mbpoll, the second row; the window with the line monitor is read beside
    // the bare window instead, below.
    for (qsizetype row = 0; cpuRows.size() >= 2 && row < cpuRows.size(); ++row) {
        if (row == 1 || cpuRows[row].lineMonitor || !cpuRows[row].ok || !cpuRows[1].ok)
            continue;
        std::vector<double> ratios;
        for (size_t i = 0; i < cpuRows[row].perRoundMs.size() && i < cpuRows[1].perRoundMs.size(); ++i)
            ratios.push_back(cpuRows[row].perRoundMs[i] / cpuRows[1].perRoundMs[i]);
        const int decimals = row == 0 ? 1 : 2;
        const auto times = [decimals](double value) { return QStringLiteral("%1×").arg(value, 0, 'f', decimals); };
        out(QStringLiteral("| ratio %1 / mbpoll | | | %2 | %3 |")
                .arg(row == 0 ? QStringLiteral("window") : QStringLiteral("kt-sensor"),
                     times(cpuRows[row].perTransactionMs() / cpuRows[1].perTransactionMs()), joined(ratios, times)));
    }
    // What the line monitor and an open traffic log add to the bare window's time per poll.
    for (const CpuRow &monitored : cpuRows) {
        if (!monitored.lineMonitor || !monitored.ok || cpuRows.isEmpty() || !cpuRows[0].ok)
            continue;
        std::vector<double> added;
        for (size_t i = 0; i < cpuRows[0].perRoundMs.size() && i < monitored.perRoundMs.size(); ++i)
            added.push_back(monitored.perRoundMs[i] - cpuRows[0].perRoundMs[i]);
        out(QStringLiteral("| added by the line monitor and 通讯记录 | | | %1 | %2 |")
                .arg(ms(monitored.perTransactionMs() - cpuRows[0].perTransactionMs()), joined(added, ms)));
    }
    out();

    out(QStringLiteral("| Time | n | median | p99 | max |"));
    out(QStringLiteral("|---|---:|---:|---:|---:|"));
    const auto timing = [](const QString &name, const std::vector<double> &v) {
        out(QStringLiteral("| %1 | %2 | %3 | %4 | %5 |")
                .arg(name)
                .arg(v.size())
                .arg(ms(median(v)), ms(percentile(v, 99)),
                     ms(v.empty() ? NAN : *std::max_element(v.begin(), v.end()))));
    };
    timing(QStringLiteral("launch → window exposed with the port open"), start.launchMs);
    timing(QStringLiteral("… of which from main() on"), start.inMainMs);
    timing(QStringLiteral("answer's last byte drained by the sensor → value in txtValue_0"), lat.decodedMs);
    timing(QStringLiteral("answer's last byte drained by the sensor → window repainted"), lat.paintedMs);
    out();

    QStringList notes;
    if (soakRows.size() == 2 && !soakRows[1].figures.isEmpty()) {
        // Both counters restart at 1 when the loop starts: each tick that polls adds one to the
        // first, each serial event one to the second.
        const auto &f = soakRows[1].figures;
        const qint64 polls = f.value(QStringLiteral("polls")).toLongLong();
        const qint64 events = f.value(QStringLiteral("answers")).toLongLong() +
                              f.value(QStringLiteral("unexpected")).toLongLong() +
                              f.value(QStringLiteral("line_events")).toLongLong();
        const QString counter = f.value(QStringLiteral("lblCounter"));
        const QString errCounter = f.value(QStringLiteral("lblErrCounter"));
        const bool agree = counter.toLongLong() == polls + 1 && errCounter.toLongLong() == events + 1;
        notes << QStringLiteral(
                     "The window's own counters after the loop: lblCounter %1, lblErrCounter %2 (%3 "
                     "polls + 1 and serial events + 1).")
                     .arg(counter, errCounter,
                          agree ? QStringLiteral("equal to") : QStringLiteral("NOT equal to"));
    }
    if (cpuRows.size() >= 2) {
        for (const CpuRow &row : cpuRows) {
            if (!row.requests.isEmpty() &&
                (row.requests.size() != 1 || row.requests.firstKey() != PollRequest))
                notes << QStringLiteral("%1 sent other requests: %2")
                             .arg(row.name, QStringList(row.requests.keys()).join(QStringLiteral("; ")));
        }
        if (std::none_of(cpuRows.begin(), cpuRows.end(), [](const CpuRow &row) {
                return !row.requests.isEmpty() &&
                       (row.requests.size() != 1 || row.requests.firstKey() != PollRequest);
            }))
            notes << QStringLiteral("%2 sent only `%1` (registers 0 and 1, address 1) during the "
                                    "measurement; transactions are the sensor's answers in that time.")
                         .arg(PollRequest, cpuRows.size() == 2 ? QStringLiteral("Both pollers")
                                                               : QStringLiteral("All %1 pollers").arg(cpuRows.size()));
        notes << QStringLiteral("mbpoll ran as `mbpoll %1 <client pty>`.")
                     .arg(mbpollArguments(settings)
                              .mid(0, mbpollArguments(settings).size() - 1)
                              .join(QLatin1Char(' ')));
        if (!cpuRows[1].note.isEmpty())
            notes << cpuRows[1].note + QLatin1Char('.');
        if (!cpuRows[0].note.isEmpty())
            notes << QStringLiteral("Window: ") + cpuRows[0].note;
        if (cpuRows.size() > 2 && !cpuRows[2].note.isEmpty())
            notes << QStringLiteral("kt-sensor: ") + cpuRows[2].note;
    }
    if (start.portClosed > 0)
        notes << QStringLiteral("%1 launches showed the window with the port closed.").arg(start.portClosed);
    if (!start.problem.isEmpty())
        notes << QStringLiteral("Start-up: %1.").arg(start.problem);
    if (!lat.problem.trimmed().isEmpty())
        notes << QStringLiteral("Latency: %1.").arg(lat.problem.trimmed());
    if (qint64(lat.paintedMs.size()) < qint64(lat.decodedMs.size()))
        notes << QStringLiteral("%1 of %2 answers had no repaint before the next answer.")
                     .arg(lat.decodedMs.size() - lat.paintedMs.size())
                     .arg(lat.decodedMs.size());
    for (const QString &note : notes)
        out(QStringLiteral("- ") + note);
}

} // namespace benchrun
