// Which outcomes of a poll count towards leaving a sensor alone for a while. Shared by everything
// that drives a BusSchedule, so that a sensor backs off for the same reasons wherever it is polled.
#pragma once

#include "fieldreading.h"
#include "mbap.h"
#include "transactionclassifier.h"

namespace fieldlog {

// A sensor is worth waiting for while it answers at all: an exception is an answer, only silence
// and garbage count.
inline bool countsAsFailure(modbus::Outcome outcome)
{
    return !modbus::isSoundAnswer(outcome) && outcome != modbus::Outcome::Exception;
}

// The same, told apart by who answered: a gateway's exception 0B is its way of saying the sensor
// behind it was silent, and counts as silence.
inline bool countsAsFailure(const modbus::Classification &result)
{
    if (result.outcome == modbus::Outcome::Exception)
        return result.exceptionCode == modbus::GatewayTargetFailed;
    return countsAsFailure(result.outcome);
}

} // namespace fieldlog
