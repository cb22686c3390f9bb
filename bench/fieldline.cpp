/*
 * Sets up a simulated sensor line, starts the pollers that work on it, and turns the CSV left by
 * the logger into counts. startLine comes first, because clientPort resolves a device that must
 * already exist; the resolved path then goes to a poller. While pollers run, waitReading keeps the
 * simulators' logs drained and stillRunning tells whether a child has ended. Afterwards readRows
 * parses the CSV for okRows and otherOutcomes. Problems raised through fail travel as exceptions
 * up to runCommand.
 */
#include "fieldline.h"

#include "benchcommon.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QThread>

#include <cstdio>

namespace fieldline {

void fail(const QString &problem)
{
    throw Failure{problem};
}

int runCommand(const char *command, int (*measure)(int, char *[]), int argc, char *argv[])
{
    try {
        // Everything measure holds on its stack is destroyed before the handler below prints, so
        // child processes owned there are dealt with first.
        return measure(argc, argv);
    } catch (const Failure &failure) {
        std::fprintf(stderr, "kt-bench %s: %s\n", command, qPrintable(failure.problem));
        return 1;
    }
}

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).trimmed() : QString();
}

double characterMs(int baud)
{
    return 11000.0 / baud;
}

double pollLimitMs(int baud)
{
    // At 9600 baud a character takes 11000 / 9600 = 1.146 ms, and the 24 character times add up to
    // 27.5 ms, or about 36 polls a second at best.
    return (8 + 9 + 2 * 3.5) * characterMs(baud);
}

bool startLine(SimBench &line, const QList<int> &sensors, const QString &simulator, QString *error)
{
    QStringList options{QStringLiteral("--wire"),     QStringLiteral("--baud"),   QString::number(Baud),
                        QStringLiteral("--reg"),      benchrun::MoistureRegister, QStringLiteral("--reg"),
                        benchrun::TemperatureRegister};
    for (const int address : sensors)
        options << QStringLiteral("--sensor") << QString::number(address);
    // The simulator is started only once the line is up; whichever step fails first stops the
    // chain and is the one that reports through error.
    return line.startLine(error) && line.startSimulator(simulator, options, error);
}

QString clientPort(SimBench &line)
{
    return QFileInfo(line.clientDevice()).canonicalFilePath();
}

void startLogger(QProcess &process, const QString &ktSensor, const QString &port, const QString &addresses,
                 const QString &csvPath, const QString &errPath)
{
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(errPath);
    process.start(ktSensor, {QStringLiteral("log"), QStringLiteral("--port"), port, QStringLiteral("--baud"),
                             QString::number(Baud), QStringLiteral("--addresses"), addresses,
                             QStringLiteral("--interval"), QStringLiteral("0"), QStringLiteral("--format"),
                             QStringLiteral("csv"), QStringLiteral("--output"), csvPath});
}

QStringList mbpollArguments(const QString &port)
{
    // -0 -r 0: PDU addresses, registers 0 and 1 whatever mbpoll's default numbering.
    return QStringLiteral("-m rtu -a 1:10 -b %1 -d 8 -s 1 -P none -t 4 -0 -r 0 -c 2 -o 1 -l 10")
               .arg(Baud)
               .split(QLatin1Char(' '))
           << port;
}

void startMbpoll(QProcess &process, const QString &mbpoll, const QString &port)
{
    // It prints every value it reads: to /dev/null, as any poller's output here.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(mbpoll, mbpollArguments(port));
}

bool stillRunning(QProcess &process)
{
    process.waitForFinished(0);
    return process.state() == QProcess::Running;
}

void waitReading(const QList<SimBench *> &lines, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        // Sleeps at most 100 ms between reads. The lower bound matters too: time may run out after
        // the loop's test, and a negative remainder cast to unsigned would become an enormous
        // sleep.
        QThread::msleep(unsigned(std::clamp<qint64>(ms - waited.elapsed(), 1, 100)));
        for (SimBench *line : lines)
            line->simulatorLog();
    }
}

QList<Row> readRows(const QString &csvPath)
{
    QList<Row> rows;
    QFile file(csvPath);
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    // time,bus,address,name,moisture_percent,temperature_c,outcome; the bench's sensors have no name.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        // Skips the header, blank lines and a last row cut off before its seventh field.
        if (fields.size() < 7 || fields[0] == "time")
            continue;
        const QDateTime time = QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs);
        if (!time.isValid())
            continue;
        rows.append({time.toMSecsSinceEpoch(), fields[2].toInt(), QString::fromLatin1(fields.last())});
    }
    return rows;
}

int okRows(const QList<Row> &rows)
{
    return int(std::count_if(rows.begin(), rows.end(), [](const Row &row) { return row.outcome == "ok"; }));
}

QString otherOutcomes(const QList<Row> &rows)
{
    // QMap keeps its keys sorted, so the outcomes come out in the same order from run to run.
    QMap<QString, int> counts;
    for (const Row &row : rows)
        if (row.outcome != QLatin1String("ok"))
            ++counts[row.outcome];
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    return parts.join(QStringLiteral(", "));
}

} // namespace fieldline
