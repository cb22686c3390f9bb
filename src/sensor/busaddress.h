// The sensor's bus address: the read through 250 that finds it, the register that changes it and
// the addresses a change accepts. The window's address frame and kt-sensor both build on these, so
// the two never disagree about what a sensor takes.
#pragma once

#include "requestframe.h"
#include "transactionclassifier.h"

namespace busaddress {

using modbus::AnyAddress;

// A function-6 write of the new address to this register moves the sensor; the echo repeats the
// request, so its value's low byte is the new address.
constexpr quint16 ChangeRegister = 0x0B00;
constexpr int EchoNewAddressByte = 5;
// The read through 250 asks for register 0; the answer comes from the sensor's own address.
constexpr int AnswerAddressByte = 0;

// A change takes a new address from 1 to 35 and a present one from 1 to 255.
constexpr int NewFirst = 1;
constexpr int NewLast = 35;
constexpr int OldFirst = 1;
constexpr int OldLast = 255;

enum class ChangeProblem { None, Zero, NewOutOfRange, OldOutOfRange };

// Addresses as whole numbers (the number rule's value rounded down). Checked in this order: 0 on
// either side, then the new address's range, then the present one's.
ChangeProblem checkChange(double oldAddress, double newAddress);

FrameHead readHead();
FrameHead changeHead(quint8 oldAddress, quint8 newAddress);

} // namespace busaddress
