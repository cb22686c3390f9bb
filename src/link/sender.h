// The two fixed sequences by which every command puts its request on the line.
// Checked send (poll, single-register reads): port tested first, a closed port is reported and
// the request dropped, yellow light. Direct send (writes, address commands): the request is always
// prepared and shown, and written only if the port is open, green or red light, no message.
#pragma once

#include "requestframe.h"
#include "requeststate.h"

#include <array>
#include <functional>

// A register write raises the receive event after 6 bytes: the window shows its echo as soon as its
// data is there, before the CRC arrives. The address commands, which take a value from their answer,
// wait for all of it.
constexpr qint16 DirectSendThreshold = 6;

class LineLink;
class LinkView;
class MessageSink;

class Sender
{
public:
    Sender(LineLink &serial, RequestState &state, LinkView &view, MessageSink &messages);

    // bytes2to5 are the command's own bytes; a conversion that failed is passed as 0. ownStep runs
    // after the monitor is emptied and before the port test. Returns whether the frame was written.
    bool checkedSend(RequestKind kind, const std::array<quint8, 4> &bytes2to5,
                     const std::function<void()> &ownStep = {});
    bool directSend(RequestKind kind, const FrameHead &head, qint16 threshold);

private:
    void expectAnswer(qint16 length);

    LineLink &m_serial;
    RequestState &m_state;
    LinkView &m_view;
    MessageSink &m_messages;
};
