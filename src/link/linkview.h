// The part of the window that sending and receiving touch: the device address and Modbus boxes,
// the command monitor and where the last exchange stands. Implemented by the window over its real
// controls, which shows the state as its status light.
#pragma once

#include <QString>

enum class LinkState {
    AwaitingAnswer, // a checked send's request went out
    Done,           // an answer was handled, or a direct send went out on an open port
    PortClosed,     // a send found the port closed
};

class LinkView
{
public:
    virtual ~LinkView() = default;
    virtual QString stationIdText() const = 0;
    virtual void setStationIdText(const QString &text) = 0;
    virtual QString funIdText() const = 0;
    virtual QString startIdText() const = 0;
    virtual QString dataLengthText() const = 0;
    virtual void setDataLengthText(const QString &text) = 0;
    virtual void setCommandText(const QString &text) = 0;
    virtual void setReceiveText(const QString &text) = 0;
    virtual void showState(LinkState state) = 0;
};

class LineLink;
class MessageSink;
class Sender;
struct RequestState;

// Everything a command panel needs to send and to be answered, shared by the panels and handed to
// each by the client area.
struct PanelContext
{
    LineLink &serial;
    RequestState &state;
    LinkView &view;
    MessageSink &messages;
    Sender &sender;
};
