// Finding sensors: the read through 250 at each rate, then optionally register 0 at each address.
#include "outcometext.h"
#include "session.h"
#include "stopsignal.h"

#include "answerlength.h"
#include "busaddress.h"
#include "scanprobe.h"

#include <QSet>

namespace cli {
namespace {

using Kind = Field::Kind;
using modbus::Outcome;

using busaddress::Heard;
using busaddress::ProbeVerdict;

ProbeVerdict listenAt(Session &session, const QByteArray &request)
{
    return busaddress::judgeProbe(request, session.master().listen(request));
}

QString heardText(const ProbeVerdict &rate)
{
    QStringList addresses;
    for (const int address : rate.addresses)
        addresses << QString::number(address);
    switch (rate.heard) {
    case Heard::Sensor:
        return QStringLiteral("sensor at address %1").arg(addresses.join(QString()));
    case Heard::Nothing:
        return QStringLiteral("no answer");
    case Heard::Collision:
        if (addresses.isEmpty())
            return QStringLiteral(
                "several sensors answered at once (their answers collided); connect one at a time");
        return QStringLiteral("several sensors answered at once (addresses %1); connect one at a time")
            .arg(addresses.join(QStringLiteral(", ")));
    case Heard::Garbled:
        return QStringLiteral("garbled answer: several sensors answering at once, or noise; connect one at a time");
    }
    return {};
}

QString resultWord(Heard heard)
{
    switch (heard) {
    case Heard::Sensor:
        return QStringLiteral("sensor");
    case Heard::Nothing:
        break;
    case Heard::Collision:
        return QStringLiteral("collision");
    case Heard::Garbled:
        return QStringLiteral("garbled");
    }
    return QStringLiteral("no answer");
}

Record scanRecord(int step, int baud, const QString &address, const QString &result, const QString &text)
{
    // Behind the network the rate is the device server's or the gateway's, which this side does
    // not know: the column is left empty.
    return {{{QStringLiteral("time"), rowTime()},
             {QStringLiteral("step"), QString::number(step), Kind::Number},
             {QStringLiteral("baud"), baud > 0 ? QString::number(baud) : QString(), Kind::Number},
             {QStringLiteral("address"), address, Kind::Number},
             {QStringLiteral("result"), result}},
            text};
}

// Where a rate's answers were heard, in the text rows: the rate, or the network's own.
QString rateText(int baud)
{
    return baud > 0 ? QStringLiteral("%1 baud").arg(baud) : QStringLiteral("the gateway's rate");
}

} // namespace

ExitStatus runScan(Session &session)
{
    const Invocation &run = session.run();
    Master &master = session.master();
    const QByteArray anyone = buildRequestFrame(busaddress::readHead());
    // Behind the network no rate can be tried: the device server or gateway sets the line's. A
    // device server passes the read through 250 as it is, so step one listens once. A gateway
    // answers for the unit it was asked about, whatever address the sensor answered it from, so
    // the read through 250 names no one there: only the addresses are tried, all of them unless
    // --addresses says otherwise.
    QList<int> rates = run.bauds;
    std::optional<AddressRange> addresses = run.addresses;
    if (master.throughGateway()) {
        rates.clear();
        if (!addresses)
            addresses = AddressRange{};
        Session::message(QStringLiteral("through %1: the gateway sets the line's rate and answers for the unit "
                                        "asked, so no rate is tried and addresses %2-%3 are read one by one")
                             .arg(run.port)
                             .arg(addresses->first)
                             .arg(addresses->last));
    } else if (master.overNetwork()) {
        rates = {0};
        Session::message(
            QStringLiteral("through %1: the device server sets the line's rate, so step one listens once at it")
                .arg(run.port));
    }
    QList<int> foundRates;
    bool collided = false;
    for (const int baud : rates) {
        if (stopsignal::requested())
            return ExitStatus::Ok;
        if (baud > 0 && !master.setBaud(baud)) {
            Session::message(QStringLiteral("the port does not take %1 baud").arg(baud));
            continue;
        }
        const ProbeVerdict rate = listenAt(session, anyone);
        if (rate.heard == Heard::Sensor)
            foundRates << baud;
        collided = collided || rate.heard == Heard::Collision || rate.heard == Heard::Garbled;
        const QString address = rate.heard == Heard::Sensor ? QString::number(rate.addresses.first()) : QString();
        if (!session.write(scanRecord(1, baud, address, resultWord(rate.heard),
                                      QStringLiteral("%1: %2").arg(rateText(baud), heardText(rate)))))
            return ExitStatus::SensorFault;
    }

    int found = int(foundRates.size());
    if (addresses) {
        int baud = run.baudGiven || foundRates.size() != 1 ? run.baud : foundRates.first();
        if (master.overNetwork())
            baud = 0;
        else
            master.setBaud(baud);
        for (int address = addresses->first; address <= addresses->last; ++address) {
            if (stopsignal::requested())
                break;
            const modbus::Classification result =
                master.transact(requestFrame(quint8(address), modbus::ReadHoldingRegisters, 0, 1));
            if (master.lineLost()) {
                Session::message(QStringLiteral("%1 %2").arg(run.port, master.lostText()));
                return ExitStatus::PortUnavailable;
            }
            // On the line an exception is the sensor's own refusal, so someone is there. Through a
            // gateway it may be the gateway's word for a unit that did not answer it (0B, or
            // whatever its remote side makes of a timeout), and register 0 is a read every sensor
            // answers: only a sound answer counts there.
            const bool present = modbus::isSoundAnswer(result.outcome) ||
                                 (result.outcome == Outcome::Exception && !master.throughGateway());
            if (!present)
                continue;
            ++found;
            if (!session.write(scanRecord(2, baud, QString::number(address), resultWord(Heard::Sensor),
                                          QStringLiteral("%1, address %2: sensor").arg(rateText(baud)).arg(address))))
                return ExitStatus::SensorFault;
        }
    }
    if (found > 0)
        return ExitStatus::Ok;
    Session::message(collided ? QStringLiteral("no sensor found alone: several answered at once; connect one at a time")
                              : QStringLiteral("no sensor answered; check the A/B wiring, the baud rate and the power"));
    return ExitStatus::SensorFault;
}

} // namespace cli
