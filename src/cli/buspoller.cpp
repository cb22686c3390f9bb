#include "buspoller.h"

#include "answerlength.h"
#include "busschedule.h"
#include "master.h"
#include "outcometext.h"
#include "pollfailure.h"
#include "reconnectpace.h"
#include "session.h"
#include "stopsignal.h"

#include <QHash>

#include <chrono>
#include <ctime>
#include <thread>

namespace cli {
namespace {

using fieldlog::BusSchedule;

// Pauses up to this long are slept through; a stop ends the longer ones at once.
constexpr qint64 ShortPauseNs = 50 * 1000000;

// Moisture and temperature: registers 0 and 1.
constexpr quint16 MeasurementStart = 0;
constexpr quint16 MeasurementRegisters = 2;

qint64 unixNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

BusPoller::BusPoller(const fieldlog::BusConfig &bus, LogQueue &queue) : m_bus(bus), m_queue(queue) {}

BusPoller::~BusPoller()
{
    stop();
    wait();
}

void BusPoller::start()
{
    // A QThread rather than a bare thread: QSerialPort, which opens and sets up the line, expects one.
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->start();
}

void BusPoller::stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
}

void BusPoller::wait()
{
    if (m_thread)
        m_thread->wait();
}

bool BusPoller::stopping() const
{
    // SIGTERM stops every bus at once, without waiting for the main thread to pass the word on.
    return m_stop || stopsignal::requested();
}

bool BusPoller::pauseUntil(qint64 untilNs)
{
    // The silence between two polls is over before anyone would notice a stop waiting for it, and a
    // plain sleep is one system call where the condition variable's wait and its wake-up are three.
    if (untilNs - steadyNs() <= ShortPauseNs) {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(untilNs)));
        return !m_stop;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(untilNs));
    m_wake.wait_until(lock, deadline, [this] { return m_stop.load(); });
    return !m_stop;
}

void BusPoller::message(LogEvent::Kind kind, int address, const QString &text)
{
    LogEvent event;
    event.kind = kind;
    event.bus = m_bus.name;
    event.address = address;
    event.text = QStringLiteral("bus %1: %2").arg(m_bus.name, text);
    m_queue.push(std::move(event));
}

QString BusPoller::sensorName(int address) const
{
    for (const fieldlog::SensorConfig &sensor : m_bus.sensors)
        if (sensor.address == address && !sensor.name.isEmpty())
            return QStringLiteral("sensor %1 (%2)").arg(QString::number(address), sensor.name);
    return QStringLiteral("sensor %1").arg(address);
}

void BusPoller::run()
{
    QList<int> addresses;
    QHash<int, QByteArray> requests;
    QHash<int, fieldlog::SensorId> ids;
    for (const fieldlog::SensorConfig &sensor : m_bus.sensors) {
        addresses << sensor.address;
        requests.insert(sensor.address, requestFrame(quint8(sensor.address), modbus::ReadHoldingRegisters,
                                                     MeasurementStart, MeasurementRegisters));
        ids.insert(sensor.address, m_bus.sensorId(sensor));
    }
    BusSchedule schedule(addresses, m_bus.schedule, steadyNs());

    std::unique_ptr<Master> master;
    QString lastProblem;
    fieldlog::ReconnectPace reconnect;
    while (!stopping()) {
        if (!master) {
            auto opened = std::make_unique<Master>(MasterSettings{m_bus.timeoutMs, m_bus.retries, false});
            QString detail;
            const OpenFailure failure = opened->open(m_bus.port, m_bus.schedule.baud, &detail);
            if (failure != OpenFailure::None) {
                // Said once, not every few seconds for as long as the adapter is away.
                const QString text = QStringLiteral("%1; trying again every %2 s")
                                         .arg(openFailureText(m_bus.port, failure, detail),
                                              QString::number(ReopenSeconds));
                if (text != lastProblem)
                    message(LogEvent::Kind::Message, 0, text);
                lastProblem = text;
                pauseUntil(steadyNs() + qint64(ReopenSeconds) * 1000000000);
                continue;
            }
            // Behind the network the rate is set at the device server or gateway.
            message(LogEvent::Kind::Message, 0,
                    opened->overNetwork()
                        ? QStringLiteral("polling %1 sensors through %2")
                              .arg(QString::number(addresses.size()), m_bus.port)
                        : QStringLiteral("polling %1 sensors on %2 at %3 baud")
                              .arg(QString::number(addresses.size()), m_bus.port, QString::number(m_bus.schedule.baud)));
            lastProblem.clear();
            master = std::move(opened);
        }

        const BusSchedule::Turn turn = schedule.next(steadyNs());
        if (!pauseUntil(turn.atNs) || stopping())
            break;
        const QByteArray &request = requests[turn.address];
        const modbus::Classification result = master->transact(request);
        const qint64 endedNs = steadyNs();
        if (master->stopped())
            break;
        if (modbus::isSoundAnswer(result.outcome))
            reconnect.answered();

        LogEvent event;
        event.kind = LogEvent::Kind::Reading;
        event.reading = fieldlog::readingOf(request, result, ids.value(turn.address), unixNs());
        m_queue.push(std::move(event));

        const BusSchedule::Report report = schedule.done(turn.address, fieldlog::countsAsFailure(result), endedNs);
        if (report.change == BusSchedule::Change::BackingOff)
            message(LogEvent::Kind::BackingOff, turn.address,
                    QStringLiteral("%1 failed %2 times in a row (%3); polled again in %4 s, then less often")
                        .arg(sensorName(turn.address), QString::number(BusSchedule::FailuresBeforeBackoff),
                             outcomeName(result), QString::number(double(report.waitNs) / 1e9, 'f', 0)));
        else if (report.change == BusSchedule::Change::Returned)
            message(LogEvent::Kind::Returned, turn.address,
                    QStringLiteral("%1 answers again").arg(sensorName(turn.address)));
        if (report.sweepDone) {
            LogEvent sweep;
            sweep.kind = LogEvent::Kind::SweepDone;
            sweep.bus = m_bus.name;
            m_queue.push(std::move(sweep));
        }

        if (master->lineLost()) {
            // An adapter pulled out is opened again at once, and then every few seconds while it
            // is missing; a connection that dropped is made again on the reconnect pace, so that
            // a peer that drops every connection is not hammered. The other buses go on.
            if (master->overNetwork()) {
                const qint64 waitNs = reconnect.lost();
                message(LogEvent::Kind::Message, turn.address,
                        QStringLiteral("%1: %2; %3 (%4); connecting again in %5 s")
                            .arg(sensorName(turn.address), outcomeName(result), master->lostText(), m_bus.port,
                                 QString::number(waitNs / 1000000000)));
                master.reset();
                pauseUntil(steadyNs() + waitNs);
            } else {
                message(LogEvent::Kind::Message, 0, QStringLiteral("%1 %2").arg(m_bus.port, master->lostText()));
                master.reset();
            }
        }
    }
}

} // namespace cli
