#include "sensormodel.h"

#include "crc16.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr int MoistureReg = 0;
constexpr int TemperatureReg = 1;
constexpr int FirstParameterReg = 2;
constexpr int RangeCoefficientReg = 12;

constexpr quint16 ParameterRowBase = 0x0A00;
constexpr int RangeCoefficientRow = 10;
constexpr quint16 AddressReg = 0x0B00;

constexpr quint8 ReadHolding = 0x03;
constexpr quint8 WriteSingle = 0x06;

constexpr quint8 IllegalFunction = 0x01;
constexpr quint8 IllegalAddress = 0x02;
constexpr quint8 IllegalValue = 0x03;

constexpr int MaxReadCount = 125;

quint16 word(const QByteArray &frame, int offset)
{
    return static_cast<quint16>((static_cast<quint8>(frame.at(offset)) << 8) |
                                static_cast<quint8>(frame.at(offset + 1)));
}

void appendWord(QByteArray &frame, quint16 value)
{
    frame.append(static_cast<char>(value >> 8));
    frame.append(static_cast<char>(value & 0xFF));
}

// Maps a 0x0A00.. write register onto the holding register it shows up in, or -1.
int registerForParameterWrite(quint16 writeReg)
{
    if (writeReg < ParameterRowBase || (writeReg - ParameterRowBase) % 2 != 0)
        return -1;
    const int row = (writeReg - ParameterRowBase) / 2;
    if (row >= 0 && row <= 5)
        return FirstParameterReg + row;
    if (row == RangeCoefficientRow)
        return RangeCoefficientReg;
    return -1;
}

} // namespace

SensorModel::SensorModel()
{
    m_registers = {
        {MoistureReg, 2345},
        {TemperatureReg, 2600},
        {2, 10000}, // range scaling coefficient x10000
        {3, 0},     // moisture offset
        {4, 10000}, // moisture maximum
        {5, 0},     // moisture minimum
        {6, 10000}, // slope LA
        {7, 5000},  // offset OF
        {8, 10000}, // PT100 resistance, 100.00 ohm
        {9, 330},   // supply voltage, 3.30 V
        {RangeCoefficientReg, 1},
    };
}

bool SensorModel::registerExists(int reg)
{
    return (reg >= 0 && reg <= 9) || reg == RangeCoefficientReg;
}

bool SensorModel::setRegister(int reg, quint16 value)
{
    if (!registerExists(reg))
        return false;
    m_registers[reg] = value;
    return true;
}

quint16 SensorModel::registerValue(int reg) const
{
    const quint16 stored = m_registers.value(reg);
    if (!m_drift || (reg != MoistureReg && reg != TemperatureReg))
        return stored;

    // Two slow sines with unrelated periods: a cyclic poll sees both values move
    // within a second or two, yet they stay near what was configured.
    constexpr double Pi = 3.14159265358979323846;
    const double seconds = m_driftClock.elapsed() / 1000.0;
    if (reg == MoistureReg) {
        const double value = stored + 250.0 * std::sin(2 * Pi * seconds / 90.0);
        return static_cast<quint16>(std::clamp(std::lround(value), 0L, 10000L));
    }
    const double value = static_cast<qint16>(stored) + 120.0 * std::sin(2 * Pi * seconds / 150.0);
    const long clamped = std::clamp(std::lround(value), -4000L, 8000L);
    return static_cast<quint16>(static_cast<qint16>(clamped));
}

void SensorModel::startDrift()
{
    m_drift = true;
    m_driftClock.start();
}

QByteArray SensorModel::handleRequest(const QByteArray &request)
{
    const auto target = static_cast<quint8>(request.at(0));
    const auto function = static_cast<quint8>(request.at(1));

    if (target == QueryAddress) {
        // Only reads are meant to work through the query address; anything else
        // sent there could reconfigure every sensor on the bus at once.
        if (function != ReadHolding)
            return {};
        return handleRead(request);
    }
    if (target != m_address)
        return {};

    switch (function) {
    case ReadHolding:
        return handleRead(request);
    case WriteSingle:
        return handleWrite(request);
    default:
        return exception(function, IllegalFunction);
    }
}

QByteArray SensorModel::handleRead(const QByteArray &request) const
{
    const quint16 first = word(request, 2);
    const quint16 count = word(request, 4);

    if (count < 1 || count > MaxReadCount)
        return exception(ReadHolding, IllegalValue);
    for (int reg = first; reg < first + count; ++reg) {
        if (!registerExists(reg))
            return exception(ReadHolding, IllegalAddress);
    }

    // Answers to the query address carry the sensor's own address too: that is
    // how the caller learns it.
    QByteArray frame;
    frame.append(static_cast<char>(m_address));
    frame.append(static_cast<char>(ReadHolding));
    frame.append(static_cast<char>(2 * count));
    for (int reg = first; reg < first + count; ++reg)
        appendWord(frame, registerValue(reg));
    appendCrc(frame);
    return frame;
}

QByteArray SensorModel::handleWrite(const QByteArray &request)
{
    const quint16 reg = word(request, 2);
    const quint16 value = word(request, 4);

    if (reg == AddressReg) {
        if (value < MinAddress || value > MaxAddress)
            return exception(WriteSingle, IllegalValue);
        // The echo still leaves from the old address; the caller sees the new one
        // only from the next request on.
        const QByteArray echo = request;
        m_address = static_cast<quint8>(value);
        return echo;
    }

    const int target = registerForParameterWrite(reg);
    if (target < 0)
        return exception(WriteSingle, IllegalAddress);
    m_registers[target] = value;
    return request;
}

QByteArray SensorModel::exception(quint8 function, quint8 code) const
{
    QByteArray frame;
    frame.append(static_cast<char>(m_address));
    frame.append(static_cast<char>(function | 0x80));
    frame.append(static_cast<char>(code));
    appendCrc(frame);
    return frame;
}

} // namespace sim
