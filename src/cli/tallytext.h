// A sensor's tally as the summaries on standard error say it, for the logger and the listener alike.
#pragma once

#include "fieldreading.h"

#include <QString>

namespace cli {

// "ok 3, no_answer 1": each outcome seen, by its key; empty when none.
QString outcomeCounts(const fieldlog::SensorTally &tally);
// "; response last 4.20 ms, mean 4.10 ms, max 5.00 ms; moisture 23.45 %, temperature 26.00 °C",
// a dash for what has not come.
QString tallyFigures(const fieldlog::SensorTally &tally);

} // namespace cli
