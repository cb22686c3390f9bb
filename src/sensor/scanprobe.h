// What one probe of a scan heard: the read through 250 at a rate, or a read of register 0 at one
// address, judged from the classifier's verdict over what came back. The window's 查找传感器 and
// kt-sensor scan judge by this one rule, so that the same bytes give the same finding in both.
#pragma once

#include "transactionclassifier.h"

#include <QList>

namespace busaddress {

enum class Heard {
    Nothing,   // no byte came
    Sensor,    // one sensor answered: addresses holds it
    Collision, // several sensors answered at once; addresses holds those whose answers came through
    Garbled,   // bytes that are neither an answer nor a collision's shape (noise, a wrong rate)
};

struct ProbeVerdict
{
    Heard heard = Heard::Nothing;
    QList<int> addresses; // in the order their answers came
};

ProbeVerdict judgeProbe(const QByteArray &request, const modbus::Classification &classification);

} // namespace busaddress
