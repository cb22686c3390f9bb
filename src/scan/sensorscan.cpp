#include "sensorscan.h"

#include "answerlength.h"
#include "busaddress.h"
#include "requestframe.h"
#include "requeststate.h"
#include "scanprobe.h"
#include "linelink.h"

namespace {

constexpr int MinimumTimeoutMs = 20;
constexpr qint64 NsPerMs = 1000000;

} // namespace

QList<qint32> SensorScan::standardRates()
{
    return {4800, 9600, 14400, 19200};
}

SensorScan::SensorScan(LineLink &link, RequestState &state, QObject *parent)
    : QObject(parent), m_link(link), m_state(state)
{
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, &SensorScan::closeProbe);
    // One pending send at most, however a run ended and the next began.
    m_sendTimer.setSingleShot(true);
    m_sendTimer.setInterval(0);
    connect(&m_sendTimer, &QTimer::timeout, this, &SensorScan::sendNext);
}

SensorScan::~SensorScan() = default;

void SensorScan::setAnswerTimeout(int ms)
{
    m_timeoutMs = qMax(MinimumTimeoutMs, ms);
}

QByteArray SensorScan::rateProbe()
{
    return buildRequestFrame(busaddress::readHead());
}

QByteArray SensorScan::addressProbe(int address)
{
    return buildRequestFrame({quint8(address), modbus::ReadHoldingRegisters, 0, 0, 0, 1});
}

std::optional<ScanFind> SensorScan::judge(const QByteArray &request, const modbus::Classification &c)
{
    const busaddress::ProbeVerdict verdict = busaddress::judgeProbe(request, c);
    switch (verdict.heard) {
    case busaddress::Heard::Sensor:
        return ScanFind{0, verdict.addresses.first(), false};
    case busaddress::Heard::Collision:
        return ScanFind{0, 0, true};
    case busaddress::Heard::Nothing:
    case busaddress::Heard::Garbled:
        break;
    }
    return std::nullopt;
}

bool SensorScan::scanRates(const QList<qint32> &rates)
{
    // Behind a device server or gateway the line runs at the rate set there, whatever is asked
    // here: one rate, the one in force, tells all there is. A Modbus TCP gateway passes an answer
    // only from the address it asked, so the read through 250 (answered from the sensor's own
    // address) cannot pass it; there the addresses themselves are tried.
    const qint32 inForce = m_link.settings().baudRate;
    if (m_link.forwardsByAddress())
        return scanAddresses(inForce, FirstAddress, LastAddress);
    QList<Probe> probes;
    for (const qint32 rate : m_link.rateSetRemotely() ? QList<qint32>{inForce} : rates)
        probes << Probe{rate, rateProbe()};
    return begin(probes);
}

bool SensorScan::scanAddresses(qint32 baudRate, int first, int last)
{
    QList<Probe> probes;
    for (int address = qMax(FirstAddress, first); address <= qMin(LastAddress, last); ++address)
        probes << Probe{baudRate, addressProbe(address)};
    return begin(probes);
}

bool SensorScan::begin(QList<Probe> probes)
{
    if (m_running)
        return false;
    m_probes = std::move(probes);
    m_next = 0;
    m_stopAsked = false;
    m_running = true;
    borrowLine();
    // Queued, so that a caller connected to finished() hears even an immediate end.
    m_sendTimer.start();
    return true;
}

void SensorScan::stop()
{
    if (!m_running)
        return;
    m_stopAsked = true;
    if (!m_waiting)
        end(ScanEnd::Stopped);
}

qint64 SensorScan::msLeft() const
{
    if (!m_running)
        return 0;
    // A coarse timer may report a little more than its interval.
    const qint64 current = m_waiting ? qBound(0, m_answerTimer.remainingTime(), m_timeoutMs) : 0;
    const int after = probeCount() - m_next - (m_waiting ? 1 : 0);
    return current + qint64(qMax(0, after)) * m_timeoutMs;
}

void SensorScan::borrowLine()
{
    m_savedRate = m_link.settings().baudRate;
    m_savedExpected = m_link.expected();
    m_state.lineLent = true;
    // No threshold: the scan reads every arrival through the tap and the window hears nothing.
    m_link.expect(0);
    m_tap = connect(&m_link, &LineLink::dataArrived, this, &SensorScan::onArrived);
    m_clock.start();
}

void SensorScan::returnLine()
{
    disconnect(m_tap);
    m_answerTimer.stop();
    m_sendTimer.stop();
    m_link.discardInput();
    if (m_link.settings().baudRate != m_savedRate)
        m_link.setBaudRate(m_savedRate);
    m_link.expect(m_savedExpected);
    m_state.lineLent = false;
}

void SensorScan::sendNext()
{
    if (!m_running)
        return;
    if (m_stopAsked) {
        end(ScanEnd::Stopped);
        return;
    }
    if (m_next >= probeCount()) {
        end(ScanEnd::Completed);
        return;
    }
    const Probe &probe = m_probes[m_next];
    m_link.discardInput();
    if (!m_link.isOpen() || (m_link.settings().baudRate != probe.baudRate && !m_link.setBaudRate(probe.baudRate)) ||
        !m_link.write(probe.request)) {
        end(ScanEnd::PortClosed);
        return;
    }
    const qint64 writtenAt = m_clock.nsecsElapsed();
    m_exchange.begin(probe.request, writtenAt, writtenAt + m_timeoutMs * NsPerMs);
    m_waiting = true;
    m_answerTimer.start(m_timeoutMs);
}

void SensorScan::onArrived(const QByteArray &bytes)
{
    if (!m_waiting)
        return;
    // A whole frame ends the wait at once; anything else may still be followed by one.
    m_exchange.arrive(bytes, m_clock.nsecsElapsed());
    if (!m_exchange.isOpen())
        closeProbe();
}

void SensorScan::closeProbe()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    m_answerTimer.stop();
    const Probe &probe = m_probes[m_next];
    m_exchange.close();
    const auto find = judge(probe.request, m_exchange.verdict());
    ++m_next;
    if (find) {
        ScanFind withRate = *find;
        withRate.baudRate = probe.baudRate;
        emit found(withRate);
    }
    emit progressed(m_next, probeCount());
    // Queued: the arrival tap that may have called this is still inside the link's delivery.
    m_sendTimer.start();
}

void SensorScan::end(ScanEnd how)
{
    if (!m_running)
        return;
    m_running = false;
    m_waiting = false;
    returnLine();
    emit finished(how);
}
