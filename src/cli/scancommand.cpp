// Finding sensors: the read through 250 at each rate, then optionally register 0 at each address.
#include "outcometext.h"
#include "session.h"
#include "stopsignal.h"

#include "answerlength.h"

#include <QSet>

namespace cli {
namespace {

using Kind = Field::Kind;
using modbus::Outcome;

enum class Heard { Sensor, Nothing, Collision, Garbled };

struct RateResult
{
    Heard heard = Heard::Nothing;
    QList<int> addresses;
};

// Every sensor whose sound answer is among the bytes: the answer, then whatever the stray bytes hold.
QList<int> answeringAddresses(const QByteArray &request, modbus::Classification result)
{
    QList<int> addresses;
    while (answered(result.outcome)) {
        if (!addresses.contains(quint8(result.answer[0])))
            addresses << quint8(result.answer[0]);
        if (result.stray.isEmpty())
            break;
        result = modbus::classify(request, 0, {{result.stray, 0}});
    }
    return addresses;
}

RateResult listenAt(Session &session, const QByteArray &request)
{
    const modbus::Classification result = session.master().listen(request);
    RateResult rate;
    rate.addresses = answeringAddresses(request, result);
    if (rate.addresses.size() > 1)
        rate.heard = Heard::Collision;
    else if (rate.addresses.size() == 1)
        rate.heard = Heard::Sensor;
    else if (result.outcome != Outcome::NoAnswer)
        rate.heard = Heard::Garbled;
    return rate;
}

QString heardText(const RateResult &rate)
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
        return QStringLiteral("several sensors answered at once (addresses %1); connect one at a time")
            .arg(addresses.join(QStringLiteral(", ")));
    case Heard::Garbled:
        return QStringLiteral("garbled answer: several sensors answering at once, or noise; connect one at a time");
    }
    return {};
}

QString resultWord(Heard heard)
{
    static const char *const words[] = {"sensor", "no answer", "collision", "garbled"};
    return QLatin1String(words[int(heard)]);
}

Record scanRecord(int step, int baud, const QString &address, const QString &result, const QString &text)
{
    return {{{QStringLiteral("time"), rowTime()},
             {QStringLiteral("step"), QString::number(step), Kind::Number},
             {QStringLiteral("baud"), QString::number(baud), Kind::Number},
             {QStringLiteral("address"), address, Kind::Number},
             {QStringLiteral("result"), result}},
            text};
}

} // namespace

ExitStatus runScan(Session &session)
{
    const Invocation &run = session.run();
    Master &master = session.master();
    const QByteArray anyone = requestFrame(modbus::AnyAddress, modbus::ReadHoldingRegisters, 0, 1);
    QList<int> foundRates;
    bool collided = false;
    for (const int baud : run.bauds) {
        if (stopsignal::requested())
            return ExitStatus::Ok;
        if (!master.setBaud(baud)) {
            Session::message(QStringLiteral("the port does not take %1 baud").arg(baud));
            continue;
        }
        const RateResult rate = listenAt(session, anyone);
        if (rate.heard == Heard::Sensor)
            foundRates << baud;
        collided = collided || rate.heard == Heard::Collision || rate.heard == Heard::Garbled;
        const QString address = rate.heard == Heard::Sensor ? QString::number(rate.addresses.first()) : QString();
        if (!session.write(scanRecord(1, baud, address, resultWord(rate.heard),
                                      QStringLiteral("%1 baud: %2").arg(baud).arg(heardText(rate)))))
            return ExitStatus::SensorFault;
    }

    int found = int(foundRates.size());
    if (run.addresses) {
        const int baud = run.baudGiven || foundRates.size() != 1 ? run.baud : foundRates.first();
        master.setBaud(baud);
        for (int address = run.addresses->first; address <= run.addresses->last; ++address) {
            if (stopsignal::requested())
                break;
            const modbus::Classification result =
                master.transact(requestFrame(quint8(address), modbus::ReadHoldingRegisters, 0, 1));
            if (!answered(result.outcome) && result.outcome != Outcome::Exception)
                continue;
            ++found;
            if (!session.write(scanRecord(2, baud, QString::number(address), resultWord(Heard::Sensor),
                                          QStringLiteral("%1 baud, address %2: sensor").arg(baud).arg(address))))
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
