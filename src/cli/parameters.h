// The sensor's parameters by the names kt-sensor gives them, each tied to the window's row or read
// target, so that reads, writes and their display are the window's own.
#pragma once

#include <QString>
#include <QtGlobal>

namespace cli {

struct Parameter
{
    const char *name;
    qint16 target;     // the window's row (0-5, 10) or read target (resistance, voltage)
    bool writable;     // rows only
    const char *about; // what it is and the range the sensor's documentation gives
};

// nullptr when no parameter has that name.
const Parameter *findParameter(const QString &name);
// One line per parameter, writable ones only unless withReadOnly.
QString parameterHelp(bool withReadOnly);
// "moisture-scale, moisture-offset, ..."
QString parameterNames(bool withReadOnly);

} // namespace cli
