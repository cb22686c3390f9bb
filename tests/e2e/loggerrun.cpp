/*
 * Drives one logger process against simulated sensors, from starting the line to reading back the
 * CSV rows. startSensors() creates the bench that requests() and waitForRequests() read, and
 * start() creates the process that the message and signal methods use, so each must come before
 * its dependants. Stderr gathers in one buffer, filled both by the ready-read handler and by
 * messages().
 */
#include "loggerrun.h"

#include <QDateTime>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>

#include <sys/types.h>
#include <unistd.h>

LoggerRun::LoggerRun() = default;

LoggerRun::~LoggerRun()
{
    // The logger goes before the line it polls and the folder it writes into.
    if (m_logger && m_logger->state() != QProcess::NotRunning) {
        m_logger->kill();
        m_logger->waitForFinished();
    }
    // The stderr handler appends to m_stderr, which is declared last and so would be destroyed
    // before m_logger if this were left to the members' own destruction.
    m_logger.reset();
    m_bench.reset();
}

QStringList LoggerRun::tenSensors()
{
    QStringList options;
    for (int address = 1; address <= 10; ++address) {
        if (address == SilentAddress)
            continue;
        // Address 3 gives "3:0=300,1=2003", that is 3.00 % and 20.03 degrees; address 7 gives
        // "7:0=700,1=2007,bad-crc".
        options << QStringLiteral("--sensor")
                << QStringLiteral("%1:0=%2,1=%3%4")
                       .arg(address)
                       .arg(address * 100)
                       .arg(2000 + address)
                       .arg(address == BadCrcAddress ? QStringLiteral(",bad-crc") : QString());
    }
    return options;
}

bool LoggerRun::writeFile(const QString &name, const QByteArray &text) const
{
    QFile file(path(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

bool LoggerRun::startSensors(const QStringList &options, QString *error)
{
    m_bench = std::make_unique<SimBench>();
    // The simulator is started only once the line is up.
    return m_bench->startLine(error) &&
           m_bench->startSimulator(QStringLiteral(KT_SENSOR_SIM), options, error);
}

int LoggerRun::requests()
{
    return int(m_bench->simulatorLog(QStringLiteral("rx")).size());
}

bool LoggerRun::waitForRequests(int count)
{
    return m_bench->waitForLogLines({QStringLiteral("rx")}, count, WaitMs);
}

bool LoggerRun::start(const QStringList &args)
{
    m_logger = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KT_SENSOR_TOOL_HOME"), home());
    m_logger->setProcessEnvironment(env);
    // Read as it comes, so that a logger with much to say never blocks on a full pipe.
    QObject::connect(m_logger.get(), &QProcess::readyReadStandardError, m_logger.get(),
                     [this] { m_stderr += m_logger->readAllStandardError(); });
    // A group of its own, so that a test can signal the group as timeout(1) does, not the test's.
    m_logger->setChildProcessModifier([] { ::setpgid(0, 0); });
    m_logger->start(QStringLiteral(KT_SENSOR), args);
    return m_logger->waitForStarted();
}

QString LoggerRun::messages()
{
    if (m_logger->isOpen())
        m_stderr += m_logger->readAllStandardError();
    // Decoded from the whole buffer each time, so a UTF-8 character split between two reads still
    // comes out whole.
    return QString::fromUtf8(m_stderr);
}

bool LoggerRun::waitForMessage(const QString &text)
{
    return QTest::qWaitFor([&] { return messages().contains(text); }, WaitMs);
}

void LoggerRun::signal(int signalNumber)
{
    ::kill(pid_t(m_logger->processId()), signalNumber);
}

// A negative id addresses a process group; the group's id equals the logger's because start() has
// the child call setpgid(0, 0).
void LoggerRun::signalGroup(int signalNumber)
{
    ::kill(-pid_t(m_logger->processId()), signalNumber);
}

int LoggerRun::stop(int signalNumber)
{
    signal(signalNumber);
    // A logger that outlasts the wait is left running here, and the destructor kills it.
    if (!m_logger->waitForFinished(WaitMs) || m_logger->exitStatus() != QProcess::NormalExit)
        return -1;
    return m_logger->exitCode();
}

QList<LoggedRow> LoggerRun::rows(const QString &name)
{
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    // A last line without its newline is a row cut short, which rejects the whole file.
    if (!text.endsWith('\n'))
        return {};
    QList<QByteArray> lines = text.split('\n');
    // Splitting "a\nb\n" yields "a", "b" and an empty piece after the final newline, dropped here.
    lines.removeLast();
    if (lines.takeFirst() != "time,bus,address,name,moisture_percent,temperature_c,outcome")
        return {};
    QList<LoggedRow> parsed;
    for (const QByteArray &line : lines) {
        // Quoting is not interpreted, so a comma inside a name makes more than seven cells and no
        // rows are returned.
        const QStringList cells = QString::fromUtf8(line).split(u',');
        if (cells.size() != 7)
            return {};
        const QDateTime time = QDateTime::fromString(cells[0], Qt::ISODateWithMs);
        parsed.append(
            {time.toMSecsSinceEpoch(), cells[1], cells[2].toInt(), cells[3], cells[4], cells[5], cells[6]});
    }
    return parsed;
}
