// The commands that talk to one sensor: the poll, its address, its parameters and the calibration.
#include "session.h"
#include "stopsignal.h"

#include "answerlength.h"
#include "busaddress.h"
#include "measurementdecoder.h"
#include "registervalues.h"
#include "twopoint.h"

#include <QElapsedTimer>

namespace cli {
namespace {

// Moisture and temperature: registers 0 and 1.
constexpr int MeasurementStart = 0;
// Both registers are read in one request, so the two values of a row come from the same answer.
constexpr int MeasurementRegisters = 2;

using Kind = Field::Kind;

// Words go high byte first: a read answer's first register at byte 3, a write's value at byte 4.
constexpr int ReadValueByte = 3;
constexpr int WriteValueByte = 4;

// Joins two bytes, high byte first: 0x01 and 0x2C give 0x012C, or 300. The quint8 casts matter
// because char may be signed, and a low byte of 0x80 or more would then spread its sign over the
// high byte. index + 1 must lie inside the frame.
quint16 wordAt(const QByteArray &frame, int index)
{
    return quint16(quint8(frame[index]) << 8 | quint8(frame[index + 1]));
}

QString number(qint64 value)
{
    return QString::number(value);
}

// Polls run.count times, or without end when it is 0. A stop, an unavailable port or a failed
// write ends the loop early; another failed poll only leaves its status behind and the polling
// goes on.
ExitStatus readMeasurements(Session &session)
{
    const Invocation &run = session.run();
    const QByteArray request = requestFrame(quint8(run.address), modbus::ReadHoldingRegisters,
                                            MeasurementStart, MeasurementRegisters);
    // One row, its values replaced on every poll: a logger's row builds no list and no keys anew.
    enum Column { TimeColumn, AddressColumn, MoistureColumn, TemperatureColumn };
    Record row;
    // The order must match Column, whose values index these fields in the loop below.
    row.fields = {{QStringLiteral("time"), QString()},
                  {QStringLiteral("address"), number(run.address), Kind::Number},
                  {QStringLiteral("moisture_percent"), QString(), Kind::Number},
                  {QStringLiteral("temperature_c"), QString(), Kind::Number}};
    ExitStatus status = ExitStatus::Ok;
    QElapsedTimer clock;
    clock.start();
    // Milliseconds since clock started. The first poll does not wait, and each later one is
    // scheduled from the due time before it.
    qint64 dueAt = 0;
    for (qint64 poll = 0; run.count == 0 || poll < run.count; ++poll) {
        // Polls keep to their schedule whatever each took; one that ran late (a timeout longer than
        // the interval) moves the schedule on instead of being made up for with a burst.
        if (poll > 0) {
            // With an interval of 1000 ms, a first poll that took 300 ms gives a dueAt of 1000 and
            // a wait of about 700. One that took 2500 ms moves dueAt to 2500: the second poll
            // starts at once and the third is due no earlier than 3500.
            dueAt = qMax(dueAt + run.intervalMs, clock.elapsed());
            // The clock is read again here and may have passed dueAt by a little. sleep() takes
            // zero or less as no wait, yet still returns false if a stop was requested.
            if (!stopsignal::sleep(int(dueAt - clock.elapsed())))
                break;
        }
        const auto answer = session.ask(QStringLiteral("poll"), request);
        // A stop that came before the answer ends the polls as one between them does.
        if (!answer && session.master().stopped())
            break;
        if (!answer) {
            // A later good poll does not set this back to Ok, so the exit status still tells of a
            // failure earlier in the run.
            status = session.failureStatus();
            if (status == ExitStatus::PortUnavailable)
                break;
            // No row is written for a failed poll, but it counts towards run.count.
            continue;
        }
        // Declared anew for each poll, so a value absent from this answer shows as empty and not
        // as the one from the poll before.
        QString moisture, temperature;
        for (const DecodedWord &word : decodeMeasurement(*answer, MeasurementStart)) {
            if (word.box == 0)
                moisture = word.text;
            else if (word.box == 1)
                temperature = word.text;
        }
        // Taken once the answer is in, so the row carries the time it arrived and not the time of
        // the request.
        const QString time = rowTime();
        // Only the part the format needs is filled: the text line here, the field values
        // otherwise. A single poll prints its values without a time in front.
        if (run.format == Format::Text) {
            row.text = QStringLiteral("moisture %1 %  temperature %2 °C").arg(moisture, temperature);
            if (run.count != 1)
                row.text.prepend(time + QStringLiteral("  "));
        } else {
            row.fields[TimeColumn].value = time;
            row.fields[MoistureColumn].value = plainDecimal(moisture);
            row.fields[TemperatureColumn].value = plainDecimal(temperature);
        }
        if (!session.write(row))
            return ExitStatus::SensorFault;
        if (stopsignal::requested())
            break;
    }
    return status;
}

ExitStatus readAddress(Session &session)
{
    const auto answer =
        session.ask(QStringLiteral("address read through 250"), buildRequestFrame(busaddress::readHead()));
    if (!answer)
        return session.failureStatus();
    // Without the cast an address of 128 or more would come out negative where char is signed.
    const int address = quint8(answer->at(busaddress::AnswerAddressByte));
    // A gateway puts the unit it was asked about on its answer, not the address the sensor
    // answered from.
    if (session.master().throughGateway() && address == modbus::AnyAddress) {
        Session::message(QStringLiteral("the gateway answered for unit 250 and does not pass on the sensor's own "
                                        "address; find it with 'kt-sensor scan --addresses 1-247'"));
        return ExitStatus::SensorFault;
    }
    return session.write({{{QStringLiteral("time"), rowTime()},
                           {QStringLiteral("address"), number(address), Kind::Number}},
                          number(address)})
               ? ExitStatus::Ok
               : ExitStatus::SensorFault;
}

// Works in three steps: send the change, compare the new address in the echo, then read from the
// sensor at that address. The row is written only when all three succeed. A failure in the last
// step comes after the sensor has already echoed the change, so it does not mean that the old
// address still holds.
ExitStatus changeAddress(Session &session)
{
    const Invocation &run = session.run();
    const QByteArray change =
        buildRequestFrame(busaddress::changeHead(quint8(run.oldAddress), quint8(run.newAddress)));
    const auto echo = session.ask(QStringLiteral("address change %1 -> %2").arg(run.oldAddress).arg(run.newAddress),
                                  change);
    if (!echo)
        return session.failureStatus();
    const int echoed = quint8(echo->at(busaddress::EchoNewAddressByte));
    if (echoed != run.newAddress) {
        Session::message(QStringLiteral("address change: the sensor answered with address %1, not %2")
                             .arg(echoed)
                             .arg(run.newAddress));
        return ExitStatus::SensorFault;
    }
    // The request goes to the new address, so a sound answer shows that a sensor responds there.
    // The register's value itself is not used.
    const QByteArray verify = requestFrame(quint8(run.newAddress), modbus::ReadHoldingRegisters, 0, 1);
    if (!session.ask(QStringLiteral("verification at the new address %1").arg(run.newAddress), verify))
        return session.failureStatus();
    return session.write({{{QStringLiteral("time"), rowTime()},
                           {QStringLiteral("old_address"), number(run.oldAddress), Kind::Number},
                           {QStringLiteral("address"), number(run.newAddress), Kind::Number}},
                          QStringLiteral("address %1 -> %2, verified").arg(run.oldAddress).arg(run.newAddress)})
               ? ExitStatus::Ok
               : ExitStatus::SensorFault;
}

// Returns nothing when ask() failed. The message has been given by then, so callers only pass on
// failureStatus().
std::optional<quint16> readParameter(Session &session, const Parameter &parameter)
{
    const Invocation &run = session.run();
    // Reads are placed relative to run.start, while writeParameter() takes its register from
    // writeRegister() alone. A change to one mapping does not carry over to the other.
    const int reg = run.start + registers::readOffset(parameter.target);
    const auto answer = session.ask(QStringLiteral("read of %1").arg(QLatin1String(parameter.name)),
                                    requestFrame(quint8(run.address), modbus::ReadHoldingRegisters, quint16(reg), 1));
    if (!answer)
        return std::nullopt;
    return wordAt(*answer, ReadValueByte);
}

// Returns false both when no usable answer came and when the echo holds another value; each case
// has given its own message. After a differing echo the line is still up, so failureStatus()
// yields SensorFault.
bool writeParameter(Session &session, const Parameter &parameter, quint16 value)
{
    const QByteArray request = requestFrame(quint8(session.run().address), modbus::WriteSingleRegister,
                                            registers::writeRegister(parameter.target), value);
    const auto echo = session.ask(QStringLiteral("write of %1").arg(QLatin1String(parameter.name)), request);
    if (!echo)
        return false;
    // A sound answer to a write repeats it; another value means the sensor did not take ours.
    if (wordAt(*echo, WriteValueByte) != value) {
        Session::message(QStringLiteral("write of %1: the sensor answered with %2, not %3")
                             .arg(QLatin1String(parameter.name))
                             .arg(wordAt(*echo, WriteValueByte))
                             .arg(value));
        return false;
    }
    return true;
}

// Carries the value twice, as readable text and as the raw register number. verb is joined on
// without a separator, so it must bring its own leading space, or be empty.
Record parameterRecord(const Session &session, const Parameter &parameter, quint16 value, const QString &verb)
{
    // Converted back from the register value, so a set reports what was sent to the register, in
    // the same form in which a get shows it.
    const QString shown = registers::readText(parameter.target, value);
    return {{{QStringLiteral("time"), rowTime()},
             {QStringLiteral("address"), number(session.run().address), Kind::Number},
             {QStringLiteral("parameter"), QLatin1String(parameter.name)},
             {QStringLiteral("value"), plainDecimal(shown), Kind::Number},
             {QStringLiteral("register_value"), number(value), Kind::Number}},
            QStringLiteral("%1 %2%3").arg(QLatin1String(parameter.name), shown, verb)};
}

ExitStatus getParameter(Session &session)
{
    // The invocation must already hold a parameter for get and set, as it is dereferenced here
    // without a test.
    const Parameter &parameter = *session.run().parameter;
    const auto value = readParameter(session, parameter);
    if (!value)
        return session.failureStatus();
    return session.write(parameterRecord(session, parameter, *value, QString())) ? ExitStatus::Ok
                                                                                 : ExitStatus::SensorFault;
}

// The echo checked in writeParameter() is the confirmation here; unlike calibrate(), this does not
// read the register back.
ExitStatus setParameter(Session &session)
{
    const Parameter &parameter = *session.run().parameter;
    const quint16 value = session.run().registerValue;
    if (!writeParameter(session, parameter, value))
        return session.failureStatus();
    return session.write(parameterRecord(session, parameter, value, QStringLiteral(" written")))
               ? ExitStatus::Ok
               : ExitStatus::SensorFault;
}

// The calculation needs no sensor, so the port is opened only when run.write is set. Without it
// the results are just printed, and the row says that nothing was written.
ExitStatus calibrate(Session &session)
{
    const Invocation &run = session.run();
    const TwoPointResult result = computeTwoPoint({run.rh, run.rl, run.ra, run.rb});
    if (result.status == TwoPointResult::Status::ZeroDivisor) {
        Session::message(QStringLiteral("--ra must be greater than --rb: the divisor RA - RB must be above 0"));
        return ExitStatus::Usage;
    }
    if (result.status != TwoPointResult::Status::Ok) {
        Session::message(QStringLiteral("the resistances give no usable LA and OF"));
        return ExitStatus::Usage;
    }
    // Both names must exist in the table that findParameter() searches, since the results are
    // dereferenced at once.
    const Parameter &slope = *findParameter(QStringLiteral("slope"));
    const Parameter &offset = *findParameter(QStringLiteral("offset"));
    const auto slopeValue = registers::writeValue(slope.target, result.slopeText);
    const auto offsetValue = registers::writeValue(offset.target, result.offsetText);
    // Both values are checked before the port is opened, so one that fits is not written when the
    // other does not. Without run.write a value that fits no register is no obstacle, because only
    // the texts are shown.
    if (run.write && (!slopeValue || !offsetValue)) {
        Session::message(QStringLiteral("LA %1 or OF %2 does not fit a register; nothing written")
                             .arg(result.slopeText, result.offsetText));
        return ExitStatus::Usage;
    }
    if (run.write) {
        if (auto problem = session.open())
            return *problem;
        // The offset is sent only after the slope's echo matched. If the offset then fails, the
        // sensor has already accepted the new slope.
        if (!writeParameter(session, slope, *slopeValue) || !writeParameter(session, offset, *offsetValue))
            return session.failureStatus();
        const auto slopeRead = readParameter(session, slope);
        const auto offsetRead = readParameter(session, offset);
        if (!slopeRead || !offsetRead)
            return session.failureStatus();
        // Raw register values are compared, so the rounding of decimal texts plays no part.
        if (*slopeRead != *slopeValue || *offsetRead != *offsetValue) {
            Session::message(QStringLiteral("read back LA %1 and OF %2 instead of %3 and %4")
                                 .arg(*slopeRead)
                                 .arg(*offsetRead)
                                 .arg(*slopeValue)
                                 .arg(*offsetValue));
            return ExitStatus::SensorFault;
        }
    }
    const QString written = run.write ? QStringLiteral("true") : QStringLiteral("false");
    return session.write({{{QStringLiteral("time"), rowTime()},
                           {QStringLiteral("address"), number(run.address), Kind::Number},
                           {QStringLiteral("slope_la"), result.slopeText, Kind::Number},
                           {QStringLiteral("offset_of"), result.offsetText, Kind::Number},
                           {QStringLiteral("written"), written, Kind::Number}},
                          QStringLiteral("LA=%1 OF=%2%3")
                              .arg(result.slopeText, result.offsetText,
                                   run.write ? QStringLiteral(" written and read back") : QString())})
               ? ExitStatus::Ok
               : ExitStatus::SensorFault;
}

} // namespace

// Hands the run to its command. The last three cases get the invocation only and leave this
// session's port and output alone, as they open their own.
ExitStatus runSensorCommand(Session &session)
{
    switch (session.run().command) {
    case Command::Read:
        return readMeasurements(session);
    case Command::Address:
        return readAddress(session);
    case Command::SetAddress:
        return changeAddress(session);
    case Command::Get:
        return getParameter(session);
    case Command::Set:
        return setParameter(session);
    case Command::Calibrate:
        return calibrate(session);
    case Command::Scan:
        return runScan(session);
    case Command::Log:
        return runLog(session.run());
    case Command::Doctor:
        return runDoctor(session.run());
    case Command::Listen:
        return runListen(session.run());
    }
    // Reached only by a command that no case above names.
    return ExitStatus::Usage;
}

} // namespace cli
