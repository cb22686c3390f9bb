/*
 * Runs the window side as a child process, turns its text into values and formats figures for the
 * report. startDriver launches the program again with a prepared environment, finishDriver gathers
 * its trimmed stdout lines until it exits or runs out of time, and phaseLine picks one of them and
 * has words() split it. The statistics sort their own copy of the values and give NAN for an empty
 * set, which ms() prints as n/a.
 */
#include "benchcommon.h"

namespace benchrun {

void progress(const QString &line)
{
    std::fprintf(stderr, "== %s\n", qPrintable(line));
    std::fflush(stderr);
}

void out(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

QCommandLineOption valueOption(const char *name, const char *help, const char *value, const char *byDefault)
{
    return QCommandLineOption(QLatin1String(name), QLatin1String(help), QLatin1String(value),
                              QLatin1String(byDefault));
}

QHash<QString, QString> words(const QString &line)
{
    // The quoted form is tried first, so note="two words" stays one value; a repeated key keeps
    // its last value.
    static const QRegularExpression word(QStringLiteral("(\\w+)=(\"[^\"]*\"|\\S*)"));
    QHash<QString, QString> result;
    for (auto it = word.globalMatch(line); it.hasNext();) {
        const auto match = it.next();
        QString value = match.captured(2);
        if (value.startsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        result.insert(match.captured(1), value);
    }
    return result;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Nearest-rank percentile.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    // Five values at p = 50 give ceil(2.5) = 3, the third smallest; the clamp turns rank 0, from p
    // = 0, into 1.
    const size_t rank = size_t(std::ceil(p / 100.0 * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

QString ms(double value)
{
    if (std::isnan(value))
        return QStringLiteral("n/a");
    // Fewer decimals as values grow: 3.14159 gives 3.142 ms, 42.57 gives 42.6 ms and 250.4 gives
    // 250 ms.
    if (value < 10)
        return QStringLiteral("%1 ms").arg(value, 0, 'f', 3);
    if (value < 100)
        return QStringLiteral("%1 ms").arg(value, 0, 'f', 1);
    return QStringLiteral("%1 ms").arg(value, 0, 'f', 0);
}

// KiB as /proc gives it: growth of a few pages would vanish in MiB with one decimal.
QString kib(const QString &value)
{
    return value.isEmpty() || value == QLatin1String("0") ? QStringLiteral("n/a")
                                                          : value + QStringLiteral(" KiB");
}

QString packageVersion(const QString &package)
{
    QProcess query;
    query.start(QStringLiteral("dpkg-query"),
                {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), package});
    // A query that cannot run, takes over 10 s or fails for an unknown package gives an empty
    // string.
    if (!query.waitForFinished(10000) || query.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

QProcessEnvironment driverEnvironment(const Settings &settings)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A runtime directory the user already has is kept; the bench's own one only fills the gap.
    if (!env.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), settings.runtimeDir);
    return env;
}

void startDriver(QProcess &process, const Settings &settings, const QStringList &args)
{
    process.setProcessEnvironment(driverEnvironment(settings));
    // Only stderr is forwarded, so stdout stays readable for finishDriver.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(settings.self, QStringList{QStringLiteral("drive")} + args +
                                     QStringList{QStringLiteral("--home"), settings.home,
                                                 QStringLiteral("--expect"), ExpectedBoxes});
}

QStringList finishDriver(QProcess &process, int timeoutMs, QString *problem,
                         const std::function<void(const QString &)> &onLine)
{
    QStringList lines;
    const auto take = [&](const QByteArray &bytes) {
        const QString line = QString::fromLocal8Bit(bytes).trimmed();
        if (line.isEmpty())
            return;
        lines << line;
        if (onLine)
            onLine(line);
    };
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        while (process.canReadLine())
            take(process.readLine());
        if (process.state() == QProcess::NotRunning)
            break;
        // The problem is set before the kill, so the exit check below does not replace it with the
        // killed process's code.
        if (clock.elapsed() > timeoutMs) {
            *problem = QStringLiteral("did not finish in %1 s").arg(timeoutMs / 1000);
            process.kill();
            process.waitForFinished(5000);
            break;
        }
        process.waitForReadyRead(200);
    }
    // Picks up what arrived between the last drain and the exit, including a final line without a
    // newline.
    for (const QByteArray &rest : process.readAllStandardOutput().split('\n'))
        take(rest);
    if (problem->isEmpty() && (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0))
        *problem = QStringLiteral("exit code %1").arg(process.exitCode());
    return lines;
}

QHash<QString, QString> phaseLine(const QStringList &lines, const QString &phase)
{
    for (const QString &line : lines) {
        // The trailing space makes the whole phase name match: "run" does not take a line of phase
        // "runs".
        if (line.startsWith(QStringLiteral("phase=") + phase + QLatin1Char(' ')))
            return words(line);
    }
    return {};
}

void stop(QProcess &process, int signalNumber)
{
    // Outside Running the process id can be 0, and kill(0, ...) would signal the bench's own
    // process group.
    if (process.state() == QProcess::Running)
        ::kill(pid_t(process.processId()), signalNumber);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace benchrun
