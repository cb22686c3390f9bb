/*
 * Sets up a temporary home, a serial line with a simulator on it and the real window, then logs
 * what the window shows after serial events. start() builds these in order, since each step uses
 * what the one before left, and returns false at the first failure. Once its signal handlers are
 * connected, record() appends a snapshot to m_seen for each expected arrival or line error.
 * cpuShareOver() stands apart and needs no started fixture.
 */
#include "e2efixture.h"

#include "serialportlink.h"
#include "statuslight.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <ctime>

E2EFixture::E2EFixture() = default;

E2EFixture::~E2EFixture()
{
    // The window talks through the port; the port must be closed before its line goes away.
    m_window.reset();
    // The window was built on a reference to this link, so the link goes second. m_bench is a
    // member and outlives this body.
    m_serial.reset();
}

QString E2EFixture::simulatorProgram()
{
    return QStringLiteral(KT_SENSOR_SIM);
}

bool E2EFixture::start(const QStringList &simulatorOptions, QString *error)
{
    if (!m_home.isValid()) {
        *error = QStringLiteral("cannot create a home folder");
        return false;
    }
    if (!m_bench.startLine(error) || !m_bench.startSimulator(simulatorProgram(), simulatorOptions, error))
        return false;
    // QFile::link() creates no folders, so ports has to exist first.
    if (!QDir(m_home.path()).mkpath(QStringLiteral("ports")) ||
        !QFile::link(m_bench.clientDevice(), m_home.filePath(QStringLiteral("ports/com1")))) {
        *error = QStringLiteral("cannot map COM1 to the client end");
        return false;
    }
    QFile comm(m_home.filePath(QStringLiteral("comm.set")));
    // The text is eight bytes with its line ending, so a short write counts as a failure too.
    if (!comm.open(QIODevice::WriteOnly) || comm.write("1,9600\r\n") != 8) {
        *error = QStringLiteral("cannot write comm.set");
        return false;
    }
    // Closing flushes the buffered text to the file before the window is built on the same home.
    comm.close();

    m_serial = std::make_unique<SerialPortLink>(m_home.path());
    m_window = std::make_unique<ClientArea>(*m_serial, messages, m_home.path());
    drive(m_window.get());
    // Connected after the window's own handler, so each record shows what that handler left.
    QObject::connect(m_serial.get(), &LineLink::expectedArrived, m_window.get(),
                     [this] { record(std::nullopt); });
    QObject::connect(m_serial.get(), &LineLink::lineError, m_window.get(),
                     [this](LineError error) { record(error); });
    // With the window as context object, these connections end when it is destroyed.
    QObject::connect(m_serial.get(), &LineLink::dataWritten, m_window.get(),
                     [this] { m_arrivedSinceWrite.clear(); });
    QObject::connect(m_serial.get(), &LineLink::dataArrived, m_window.get(),
                     [this](const QByteArray &bytes) { m_arrivedSinceWrite += bytes; });
    // Called after the connections, so events raised during start-up are recorded as well.
    m_window->startUp();
    if (!m_serial->isOpen()) {
        *error = QStringLiteral("start-up did not open COM1 (%1)").arg(m_bench.clientDevice());
        return false;
    }
    return true;
}

void E2EFixture::record(std::optional<LineError> error)
{
    SeenEvent seen;
    seen.error = error;
    seen.eventCount = state().eventCount;
    seen.received = text(QStringLiteral("txtState"));
    for (const QString &box : std::as_const(m_watched))
        seen.boxes << text(box);
    seen.light = light();
    m_seen << seen;
}

static qint64 processCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // Widened before multiplying: 3 s is already 3,000,000,000 ns, more than 32 bits hold with a
    // sign.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double E2EFixture::cpuShareOver(int windowMs)
{
    // A real event loop, as the program runs one: a notifier that stays ready makes it busy.
    QEventLoop loop;
    // The timer can fire only once the loop runs, so quit() cannot come before exec().
    QTimer::singleShot(windowMs, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    const qint64 cpuBefore = processCpuNs();
    wall.start();
    loop.exec();
    const qint64 wallNs = wall.nsecsElapsed();
    // Divides by the measured time, not windowMs, as the timer may fire late: 100 ms of CPU over
    // 2000 ms gives 0.05. The clock counts all threads, so several busy ones can exceed 1.
    return wallNs > 0 ? double(processCpuNs() - cpuBefore) / double(wallNs) : 0.0;
}
