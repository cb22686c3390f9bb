// The slope and offset of the sensor's PT100 input from a two-point calibration: the true
// resistances RL and RH from a multimeter against the resistances RB and RA the sensor reports.
#pragma once

#include <QString>
#include <optional>

struct TwoPointTexts
{
    QString RH, RL, RA, RB;
};

struct TwoPointResult
{
    enum class Status { Ok, ZeroDivisor, InvalidInput } status = Status::InvalidInput;
    QString slopeText;  // LA, 10000 for a factor of 1
    QString offsetText; // OF, 5000 for 0 ohm
};

TwoPointResult computeTwoPoint(const TwoPointTexts &texts);

// What "参数复位" puts back: a factor of 1 and no offset.
constexpr int ResetSlope = 10000;
constexpr int ResetOffset = 5000;
