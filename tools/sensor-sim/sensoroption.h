// Reading the simulator's command-line values: numbers in decimal or 0x hex,
// register assignments, and the --sensor ADDR[:reg=value,...] description of
// one sensor on a shared line.
#pragma once

#include "sensormodel.h"

#include <QString>

#include <optional>

namespace sim {

// Accepts decimal or 0x-prefixed hexadecimal; a leading 0 is not taken as octal.
std::optional<long long> parseNumber(QString text);
std::optional<long long> parseInRange(const QString &text, long long min, long long max);

// Applies "R=V" (V in -32768..65535, stored as 16-bit two's complement) to the
// model. Returns an empty string on success, else what was wrong.
QString applyRegisterAssignment(const QString &assignment, SensorModel &model);

// "ADDR" or "ADDR:R=V,R=V,...": a copy of `base` at that address with those
// registers changed; "bad-crc" among them gives that sensor's answers a wrong
// CRC. Returns the error text through *error on failure.
std::optional<SensorModel> parseSensorOption(const QString &spec, const SensorModel &base, QString *error);

} // namespace sim
