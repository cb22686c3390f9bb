/*
 * Checks a requested address change and builds the leading six bytes of the read and write
 * requests, leaving the sending to the caller.
 */
#include "busaddress.h"

#include "answerlength.h"

namespace busaddress {

ChangeProblem checkChange(double oldAddress, double newAddress)
{
    // Tested before the ranges, which would otherwise report a 0 as out of range.
    if (oldAddress == 0 || newAddress == 0)
        return ChangeProblem::Zero;
    if (newAddress < NewFirst || newAddress > NewLast)
        return ChangeProblem::NewOutOfRange;
    if (oldAddress < OldFirst || oldAddress > OldLast)
        return ChangeProblem::OldOutOfRange;
    return ChangeProblem::None;
}

FrameHead readHead()
{
    return {AnyAddress, modbus::ReadHoldingRegisters, 0, 0, 0, 1};
}

FrameHead changeHead(quint8 oldAddress, quint8 newAddress)
{
    return {oldAddress,
            modbus::WriteSingleRegister,
            quint8(ChangeRegister >> 8),
            quint8(ChangeRegister & 0xFF),
            0,
            newAddress};
}

} // namespace busaddress
