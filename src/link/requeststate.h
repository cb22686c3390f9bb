// What the window remembers about the one outstanding request, and the link-wide counter. Every
// sender writes it; the receive handler reads it to know how to take an answer apart.
#pragma once

#include <QString>
#include <QtGlobal>

// The kind of request outstanding, which picks the branch that takes its answer apart.
enum class RequestKind { None, Poll, RegisterRead, RegisterWrite, AddressChange, AddressRead };

struct RequestState
{
    RequestKind kind = RequestKind::None;
    qint16 expectedLength = 0; // bytes the receive handler waits for
    QString commandText;       // the request as the command monitor shows it
    bool portReady = false;    // a port has been chosen; the loop polls only after that
    qint16 readTarget = 0;     // the row or calibration target a single-register read fills
    qint32 eventCount = 0;     // every event of the link, answers and line errors alike
    bool lineLent = false;     // another user (the sensor scan) has the line; the window looks away
};
