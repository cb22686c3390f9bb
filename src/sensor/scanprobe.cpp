#include "scanprobe.h"

#include "answerlength.h"

namespace busaddress {
namespace {

// Every sensor whose sound answer is among the bytes: the answer, then whatever the stray bytes hold.
QList<int> answeringAddresses(const QByteArray &request, modbus::Classification result)
{
    QList<int> addresses;
    // Each round takes at least one whole frame off the stray bytes, so this ends.
    while (modbus::isSoundAnswer(result.outcome)) {
        if (!addresses.contains(quint8(result.answer[0])))
            addresses << quint8(result.answer[0]);
        if (result.stray.isEmpty())
            break;
        result = modbus::classify(request, 0, {{result.stray, 0}});
    }
    return addresses;
}

// Sensors answering at once start together and talk over each other for one answer's length.
// Their answers differ in the address and the data but share the function and the byte count, so
// those come through intact while the CRC cannot. Noise at a wrong rate keeps neither.
bool looksCollided(const QByteArray &request, const modbus::Classification &c)
{
    const int length = modbus::expectedAnswerLength(request);
    return c.outcome == modbus::Outcome::WrongCrc && length >= 5 && c.answer.size() >= length &&
           c.answer[1] == request[1] && quint8(c.answer[2]) == length - 5;
}

} // namespace

ProbeVerdict judgeProbe(const QByteArray &request, const modbus::Classification &classification)
{
    ProbeVerdict verdict;
    verdict.addresses = answeringAddresses(request, classification);
    if (verdict.addresses.size() > 1 || looksCollided(request, classification))
        verdict.heard = Heard::Collision;
    else if (verdict.addresses.size() == 1)
        verdict.heard = Heard::Sensor;
    else if (classification.outcome != modbus::Outcome::NoAnswer)
        verdict.heard = Heard::Garbled;
    return verdict;
}

} // namespace busaddress
