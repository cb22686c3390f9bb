// What the simulated KT7416R/KT9531R knows and how it answers one request:
// the holding registers, the parameter rows written through 0x0A00.., and the
// bus address that can be changed through 0x0B00. No I/O happens here.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QtGlobal>

namespace sim {

class SensorModel
{
public:
    // The address every sensor answers a read on, whatever its own address, so a
    // sensor with a forgotten address can still be found.
    static constexpr quint8 QueryAddress = 250;
    static constexpr int MinAddress = 1;
    static constexpr int MaxAddress = 247;

    SensorModel();

    static bool registerExists(int reg);

    quint8 address() const { return m_address; }
    void setAddress(quint8 address) { m_address = address; }

    // A sensor whose answers leave it with a wrong CRC (a fault of its own, among sound ones).
    bool badCrc() const { return m_badCrc; }
    void setBadCrc(bool bad) { m_badCrc = bad; }

    // Returns false for a register the sensor does not have.
    bool setRegister(int reg, quint16 value);
    quint16 registerValue(int reg) const;

    // Moisture and temperature move slowly around their configured values from now on.
    void startDrift();

    // Takes a complete request whose CRC has already been checked. Returns the
    // complete answer including its CRC, or an empty array when the sensor keeps
    // quiet (frame meant for another device).
    QByteArray handleRequest(const QByteArray &request);

private:
    QByteArray handleRead(const QByteArray &request) const;
    QByteArray handleWrite(const QByteArray &request);
    QByteArray exception(quint8 function, quint8 code) const;

    quint8 m_address = 1;
    QMap<int, quint16> m_registers;
    bool m_drift = false;
    bool m_badCrc = false;
    QElapsedTimer m_driftClock;
};

} // namespace sim
