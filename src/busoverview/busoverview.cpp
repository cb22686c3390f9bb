#include "busoverview.h"

#include "answerlength.h"
#include "pollfailure.h"
#include "requestframe.h"
#include "requeststate.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr qint64 NsPerMs = 1000000;

} // namespace

BusOverview::BusOverview(LineLink &link, RequestState &state, QObject *parent)
    : QObject(parent), m_link(link), m_state(state)
{
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, &BusOverview::closeTurn);
    // One pending send at most. Precise: the line's silence between polls is a few milliseconds,
    // which a coarse timer could cut short or stretch.
    m_sendTimer.setSingleShot(true);
    m_sendTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_sendTimer, &QTimer::timeout, this, &BusOverview::sendNext);
}

BusOverview::~BusOverview() = default;

void BusOverview::setAnswerTimeout(int ms)
{
    m_timeoutMs = std::max(MinimumAnswerTimeoutMs, ms);
}

void BusOverview::setInterval(int ms)
{
    m_intervalMs = std::max(0, ms);
}

QByteArray BusOverview::request(int address)
{
    return buildRequestFrame({quint8(address), modbus::ReadHoldingRegisters, 0, 0, 0, 2});
}

bool BusOverview::start(const QList<int> &addresses)
{
    if (m_running || addresses.isEmpty() || m_state.lineLent)
        return false;
    m_stopAsked = false;
    m_waiting = false;
    m_running = true;
    borrowLine();
    fieldlog::ScheduleSettings settings;
    settings.baud = m_link.settings().baudRate;
    settings.intervalMs = m_intervalMs;
    m_schedule.emplace(addresses, settings, m_clock.nsecsElapsed());
    emit started();
    // Queued, so that a caller connected to finished() hears even an immediate end.
    m_sendTimer.start(0);
    return true;
}

void BusOverview::stop()
{
    if (!m_running)
        return;
    m_stopAsked = true;
    if (!m_waiting)
        end(OverviewEnd::Stopped);
}

void BusOverview::borrowLine()
{
    m_savedExpected = m_link.expected();
    m_state.lineLent = true;
    // No threshold: every arrival is read through the tap and the window hears nothing.
    m_link.expect(0);
    m_tap = connect(&m_link, &LineLink::dataArrived, this, &BusOverview::onArrived);
    m_errors = connect(&m_link, &LineLink::lineError, this, &BusOverview::onLineError);
    m_clock.start();
}

void BusOverview::returnLine()
{
    disconnect(m_tap);
    disconnect(m_errors);
    m_answerTimer.stop();
    m_sendTimer.stop();
    m_link.discardInput();
    m_link.expect(m_savedExpected);
    m_state.lineLent = false;
}

void BusOverview::sendNext()
{
    if (!m_running)
        return;
    if (m_stopAsked) {
        end(OverviewEnd::Stopped);
        return;
    }
    const qint64 now = m_clock.nsecsElapsed();
    const fieldlog::BusSchedule::Turn turn = m_schedule->next(now);
    if (turn.atNs > now) {
        // Whole milliseconds, rounded up: the turn is a time not to send before.
        m_sendTimer.start(int((turn.atNs - now + NsPerMs - 1) / NsPerMs));
        return;
    }
    m_address = turn.address;
    m_request = request(turn.address);
    m_link.discardInput();
    if (!m_link.isOpen() || !m_link.write(m_request)) {
        end(OverviewEnd::PortClosed);
        return;
    }
    const qint64 writtenAt = m_clock.nsecsElapsed();
    m_exchange.begin(m_request, writtenAt, writtenAt + m_timeoutMs * NsPerMs);
    m_waiting = true;
    m_answerTimer.start(m_timeoutMs);
}

void BusOverview::onArrived(const QByteArray &bytes)
{
    if (!m_waiting)
        return;
    // A whole frame ends the wait at once; noise or a bad CRC may still be followed by an answer.
    m_exchange.arrive(bytes, m_clock.nsecsElapsed());
    if (!m_exchange.isOpen())
        closeTurn();
}

void BusOverview::onLineError(LineError error)
{
    // The port is closed already; the turn out has no answer to wait for.
    if (error == LineError::DeviceLost)
        end(OverviewEnd::PortLost);
}

void BusOverview::closeTurn()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    m_answerTimer.stop();
    const qint64 endedNs = m_clock.nsecsElapsed();
    m_exchange.close();
    const modbus::Classification c = m_exchange.verdict();

    fieldlog::SensorId sensor;
    sensor.address = m_address;
    const fieldlog::FieldReading reading =
        fieldlog::readingOf(m_request, c, sensor, QDateTime::currentMSecsSinceEpoch() * NsPerMs);
    const fieldlog::BusSchedule::Report report =
        m_schedule->done(m_address, fieldlog::countsAsFailure(c), endedNs);
    emit polled(reading);
    if (report.change != fieldlog::BusSchedule::Change::None)
        emit backingOffChanged(m_address, report.change == fieldlog::BusSchedule::Change::BackingOff);
    // Queued: the arrival tap that may have called this is still inside the link's delivery.
    m_sendTimer.start(0);
}

void BusOverview::end(OverviewEnd how)
{
    if (!m_running)
        return;
    m_running = false;
    m_waiting = false;
    returnLine();
    emit finished(how);
}

QString addressRangeText(QList<int> addresses)
{
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    QStringList parts;
    for (int i = 0; i < addresses.size();) {
        int j = i;
        while (j + 1 < addresses.size() && addresses[j + 1] == addresses[j] + 1)
            ++j;
        if (j - i >= 2) {
            parts << QStringLiteral("%1-%2").arg(addresses[i]).arg(addresses[j]);
        } else {
            for (int k = i; k <= j; ++k)
                parts << QString::number(addresses[k]);
        }
        i = j + 1;
    }
    return parts.join(u',');
}
