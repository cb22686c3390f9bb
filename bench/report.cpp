// The markdown report of every figure the bench measured.
#include "measurements.h"

namespace benchrun {

namespace {

// The sensor's answers that the window never decoded (lost in the line, or two answers read as one)
// count with the window's own tallies of what went wrong.
QString faultsOf(const QHash<QString, QString> &f, qint64 sensorAnswers)
{
    // A poll the sensor answered but the window did not count shows up only as a difference: 1000
    // sensor answers against 997 decoded gives "answered, not decoded 3". Zero or a negative
    // difference adds nothing. It goes negative when soak() never saw the back-to-back line, since
    // sensorAnswers then stays 0.
    QStringList faults;
    const qint64 undecoded = sensorAnswers - f.value(QStringLiteral("answers")).toLongLong();
    if (undecoded > 0)
        faults << QStringLiteral("answered, not decoded %1").arg(undecoded);
    // The keys double as the labels in the table. A key the driver did not print reads as empty
    // and is passed over just like a plain "0".
    for (const char *key : {"timeouts", "unexpected", "line_events", "wrong_values", "messages"}) {
        const QString value = f.value(QLatin1String(key));
        if (!value.isEmpty() && value != QLatin1String("0"))
            faults << QStringLiteral("%1 %2").arg(QLatin1String(key), value);
    }
    // The text of the last box only explains faults already listed; on its own it does not turn a
    // row from "none" into a faulty one.
    if (!faults.isEmpty() && !f.value(QStringLiteral("last_message")).isEmpty())
        faults << QStringLiteral("last box \"%1\"").arg(f.value(QStringLiteral("last_message")));
    return faults.isEmpty() ? QStringLiteral("none") : faults.join(QStringLiteral(", "));
}

} // namespace

// Expects settings.loadBefore and settings.cpuBefore to have been taken before the run, since the
// machine figures are differences or pairs against them. soakProblem is printed only in a soak row
// that has no figures.
void report(const Settings &settings, const QList<SoakRow> &soakRows, const QString &soakProblem,
            const StartupFigures &start, const LatencyFigures &lat)
{
    out(QStringLiteral("## Soak, start-up and answer latency (`kt-bench run`)"));
    out();
    out(QStringLiteral("- Machine: %1").arg(procstats::machineLine()));
    const procstats::MachineCpu cpuAfter = procstats::machineCpu();
    // Ticks of all cores since the run began, the divisor for the stolen share: 200 stolen out of
    // 40000 gives 0.5 %. machineCpu() returns zeros when /proc/stat cannot be opened, which can
    // leave this at zero or below; the share is then printed as 0 instead of being divided.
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
        "--timestamps with registers 0=2345, 1=2600; the tool window as the program shows it (line "
        "monitor listening, 通讯记录 and 趋势图 closed) over SerialPortLink, QT_QPA_PLATFORM=offscreen"));
    // The blank line ends the list, so that markdown starts a table with the next line; the calls
    // after each table end it in the same way.
    out();

    out(QStringLiteral("| Soak | polls sent | answers decoded | lost | sensor answered | wall time | polls/s "
                       "| CPU per poll | VmRSS start | at half | at end | faults |"));
    out(QStringLiteral("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"));
    for (const SoakRow &row : soakRows) {
        const auto &f = row.figures;
        // No figures means that the phase's line never came from the driver. The row still fills
        // all twelve columns, so the table keeps its shape and the other phase is still reported.
        if (f.isEmpty()) {
            out(QStringLiteral("| %1 | no figures: %2 | | | | | | | | | | |").arg(row.name, soakProblem));
            continue;
        }
        const qint64 polls = f.value(QStringLiteral("polls")).toLongLong();
        const qint64 answers = f.value(QStringLiteral("answers")).toLongLong();
        const double seconds = f.value(QStringLiteral("seconds")).toDouble();
        // Nanoseconds to milliseconds, divided by the polls further down: 30,000,000,000 ns over
        // 100,000 polls is 30,000 ms, or 0.3 ms a poll. Without polls NAN goes to ms(), so that no
        // cost is not mistaken for a cost of zero.
        const double cpuMs = f.value(QStringLiteral("cpu_ns")).toDouble() / 1e6;
        // The texts go in through one arg() call with several arguments, which replaces its
        // markers in a single pass: a percent sign and digit inside a box text quoted by
        // faultsOf() is not taken for another marker.
        out(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 s | %7 | %8 | %9 | %10 | %11 | %12 |")
                .arg(row.name)
                .arg(polls)
                .arg(answers)
                .arg(polls - answers)
                .arg(row.sensorAnswers)
                .arg(seconds, 0, 'f', 1)
                .arg(seconds > 0 ? polls / seconds : 0, 0, 'f', 0)
                .arg(ms(polls > 0 ? cpuMs / double(polls) : NAN),
                     kib(f.value(QStringLiteral("rss_start_kib"))),
                     kib(f.value(QStringLiteral("rss_half_kib"))),
                     kib(f.value(QStringLiteral("rss_end_kib"))), faultsOf(f, row.sensorAnswers)));
    }
    out();

    out(QStringLiteral("| Time | n | median | p99 | max |"));
    out(QStringLiteral("|---|---:|---:|---:|---:|"));
    // An empty list has no largest element to dereference, so the maximum becomes NAN and the row
    // is still printed, with n at 0.
    const auto timing = [](const QString &name, const std::vector<double> &v) {
        out(QStringLiteral("| %1 | %2 | %3 | %4 | %5 |")
                .arg(name)
                .arg(v.size())
                .arg(ms(median(v)), ms(percentile(v, 99)),
                     ms(v.empty() ? NAN : *std::max_element(v.begin(), v.end()))));
    };
    timing(QStringLiteral("launch → window exposed with the port open"), start.launchMs);
    timing(QStringLiteral("… of which from main() on"), start.inMainMs);
    // This row and the next start from the same instant, so the repaint time already contains the
    // decoding time; the two must not be added up.
    timing(QStringLiteral("answer's last byte drained by the sensor → value in txtValue_0"), lat.decodedMs);
    timing(QStringLiteral("answer's last byte drained by the sensor → window repainted"), lat.paintedMs);
    out();

    QStringList notes;
    // Relies on the order in which soak() fills the list: back to back first, the loop second.
    // Only the loop's row is checked against the counters.
    if (soakRows.size() == 2 && !soakRows[1].figures.isEmpty()) {
        // Both counters restart at 1 when the loop starts: each tick that polls adds one to the
        // first, each serial event one to the second.
        const auto &f = soakRows[1].figures;
        const qint64 polls = f.value(QStringLiteral("polls")).toLongLong();
        // With 18000 polls, 17998 answers, 1 unexpected answer and 1 line event there are 18000
        // events, so both counters must read 18001. One that differs is enough for "NOT equal to".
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
    if (start.portClosed > 0)
        notes << QStringLiteral("%1 launches showed the window with the port closed.").arg(start.portClosed);
    if (!start.problem.isEmpty())
        notes << QStringLiteral("Start-up: %1.").arg(start.problem);
    if (!lat.problem.trimmed().isEmpty())
        notes << QStringLiteral("Latency: %1.").arg(lat.problem.trimmed());
    // With 500 answers decoded and 497 repaints timed, the note says 3 of 500. The condition also
    // keeps the unsigned subtraction below from wrapping round.
    if (qint64(lat.paintedMs.size()) < qint64(lat.decodedMs.size()))
        notes << QStringLiteral("%1 of %2 answers had no repaint before the next answer.")
                     .arg(lat.decodedMs.size() - lat.paintedMs.size())
                     .arg(lat.decodedMs.size());
    for (const QString &note : notes)
        out(QStringLiteral("- ") + note);
}

} // namespace benchrun
