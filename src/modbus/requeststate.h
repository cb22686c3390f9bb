// What the window remembers about the one outstanding request, and the link-wide counters.
// Every sender writes it; the receive handler reads it to know how to take an answer apart.
#pragma once

#include <QString>
#include <QtGlobal>

namespace CmdKinds {
constexpr qint16 None = 0;
constexpr qint16 Poll = 1;
constexpr qint16 RegisterRead = 2;
constexpr qint16 RegisterWrite = 3;
constexpr qint16 AddressChange = 5;
constexpr qint16 AddressRead = 6;
} // namespace CmdKinds

struct RequestState
{
    qint16 CmdKind = CmdKinds::None;
    qint16 RecLength = 0;
    QString CmdText;
    bool PortReady = false;
    qint16 ReadTarget = 0;
    qint32 RecCount = 0;
};
