// The words kt-sensor uses for what happened on the line: a short name for each outcome and a hint
// a technician can act on, in English as command-line tools speak.
#pragma once

#include "transactionclassifier.h"

#include <QString>

namespace cli {

// "no answer", "exception 02 (illegal data address)"...
QString outcomeName(const modbus::Classification &result);
// What to check, or an empty text when there is nothing to do.
QString outcomeHint(const modbus::Classification &result);

} // namespace cli
