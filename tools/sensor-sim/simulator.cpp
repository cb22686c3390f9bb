#include "simulator.h"

#include "crc16.h"
#include "ttyspeed.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sim {

void logLine(const char *tag, const QByteArray &payload)
{
    std::fprintf(stdout, "%s %s\n", tag, payload.constData());
    std::fflush(stdout);
}

void logHex(const char *tag, const QByteArray &bytes)
{
    logLine(tag, bytes.toHex(' ').toUpper());
}

namespace {

QByteArray joinNumbers(const QList<quint8> &numbers)
{
    QByteArrayList parts;
    for (const quint8 number : numbers)
        parts.append(QByteArray::number(number));
    return parts.join(' ');
}

} // namespace

Simulator::Simulator(const SensorBus &bus, const FaultPlan &faults, QObject *parent)
    : QObject(parent), m_bus(bus), m_shaper(faults)
{
    connect(&m_line, &SerialLine::received, this, &Simulator::onReceived);
    connect(&m_line, &SerialLine::transmitting, this, [this](const QByteArray &wire) {
        if (!m_timestamps)
            logHex("tx", wire);
    });
    connect(&m_line, &SerialLine::drained, this, [](const QByteArray &wire, qint64 monotonicNs) {
        logLine("tx", wire.toHex(' ').toUpper() + " @" + QByteArray::number(monotonicNs));
    });
    connect(&m_line, &SerialLine::lost, this, &Simulator::lineLost);
}

Simulator::~Simulator()
{
    stop();
}

void Simulator::setPeerCheck(const PeerCheck &check)
{
    m_peerCheck = check;
    // Its own stream, so that noise does not change which answers --drop-share drops.
    m_noise.seed(check.seed);
}

bool Simulator::start(const QString &device, int baud, QString *error)
{
    if (!m_peerCheck.path.isEmpty()) {
        // Only ever asked for its settings, never read: the tool's bytes stay the tool's.
        m_peerFd = ::open(QFile::encodeName(m_peerCheck.path).constData(),
                          O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_peerFd < 0 || !readSpeeds(m_peerFd)) {
            *error = QStringLiteral("cannot use %1 as --peer: %2")
                         .arg(m_peerCheck.path, QString::fromLocal8Bit(std::strerror(errno)));
            stop();
            return false;
        }
    }
    m_line.setWirePacing(m_wireBaud);
    if (!m_line.open(device, baud, error)) {
        *error = QStringLiteral("cannot open %1: %2").arg(device, *error);
        stop();
        return false;
    }
    logLine("ready", device.toLocal8Bit());
    return true;
}

void Simulator::setTimestamps(bool on)
{
    m_timestamps = on;
    m_line.setReportDrained(on);
}

void Simulator::stop()
{
    m_line.close();
    if (m_peerFd >= 0) {
        ::close(m_peerFd);
        m_peerFd = -1;
    }
}

void Simulator::release()
{
    if (m_held.isEmpty()) {
        std::fprintf(stderr, "kt-sensor-sim: release: no answer is held\n");
        return;
    }
    const HeldAnswer next = m_held.takeFirst();
    logHex("release", next.wire);
    m_line.send(next.pieces);
}

void Simulator::onReceived(const QByteArray &bytes)
{
    if (m_echo) {
        logHex("echo", bytes);
        m_line.sendNow(bytes);
    }
    m_arrivals.append({bytes.size(), SerialLine::monotonicNs()});
    m_framer.append(bytes);
    for (;;) {
        QByteArray discarded;
        const QByteArray request = m_framer.nextRequest(&discarded);
        takeArrived(discarded.size());
        if (!discarded.isEmpty())
            logHex("skip", discarded);
        if (request.isEmpty())
            return;
        const qint64 firstByteNs = takeArrived(request.size());
        logHex("rx", request);
        if (heardAtOurRate())
            answer(request, firstByteNs);
    }
}

// Forgets the oldest count bytes of what came in; returns when the first of them came.
qint64 Simulator::takeArrived(qsizetype count)
{
    const qint64 firstNs = m_arrivals.isEmpty() ? 0 : m_arrivals.first().ns;
    while (count > 0 && !m_arrivals.isEmpty()) {
        Arrival &oldest = m_arrivals.first();
        const qsizetype taken = qMin(count, oldest.bytes);
        oldest.bytes -= taken;
        count -= taken;
        if (oldest.bytes == 0)
            m_arrivals.removeFirst();
    }
    return firstNs;
}

void Simulator::answer(const QByteArray &request, qint64 firstByteNs)
{
    const BusReply reply = m_bus.handleRequest(request);
    for (const quint8 address : reply.newAddresses)
        logLine("address", QByteArray::number(address));
    if (reply.answer.isEmpty())
        return;
    if (!reply.colliding.isEmpty())
        logLine("collide", joinNumbers(reply.colliding));
    const QByteArray wire = m_shaper.wireBytes(reply.answer);
    if (m_shaper.shouldDrop()) {
        logHex("drop", wire);
        return;
    }
    const QList<OutgoingPiece> pieces = m_shaper.pieces(wire);
    if (m_hold) {
        logHex("hold", wire);
        m_held.append({wire, pieces});
        return;
    }
    // On a wire the request is through only one character time per byte after its first byte
    // came, and the sensor then waits out the frame's end before it starts talking.
    const qint64 notBeforeNs = m_wireBaud > 0
                                   ? firstByteNs + request.size() * SerialLine::characterNs(m_wireBaud) +
                                         SerialLine::frameGapNs(m_wireBaud)
                                   : 0;
    m_line.send(pieces, notBeforeNs);
}

// A pty pair carries no rate from one end to the other, so the rate the tool set
// is read from its own end whenever a request arrives.
bool Simulator::heardAtOurRate()
{
    if (m_peerFd < 0)
        return true;
    const auto speeds = readSpeeds(m_peerFd);
    if (speeds && speeds->input == m_peerCheck.baud && speeds->output == m_peerCheck.baud)
        return true;

    QByteArray rate = "?";
    if (speeds) {
        rate = QByteArray::number(speeds->output);
        if (speeds->input != speeds->output)
            rate = QByteArray::number(speeds->input) + '/' + rate;
    }
    logLine("unheard", rate);
    if (m_peerCheck.wrongRate == WrongRate::Noise) {
        const QByteArray bytes = noise();
        logHex("noise", bytes);
        m_line.sendNow(bytes);
    }
    return false;
}

// What a receiver makes of an answer sent at another rate: a few bytes of no
// meaning, which as a whole never carry a valid CRC.
QByteArray Simulator::noise()
{
    QByteArray bytes(3 + static_cast<int>(m_noise.bounded(10u)), '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(m_noise.bounded(256u));
    if (hasValidCrc(bytes))
        bytes[bytes.size() - 1] = static_cast<char>(~static_cast<quint8>(bytes.back()));
    return bytes;
}

} // namespace sim
