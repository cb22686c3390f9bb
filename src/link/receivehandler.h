// The receive dispatch: counts every event of the link, and when the expected bytes are there
// takes them, shows them in the receive monitor, hands them to the branch of the outstanding
// request's kind and turns the light green. Branches register themselves by kind; kinds without
// one only show and turn the light green. A branch is given only bytes that begin with a whole
// frame whose CRC is right; other bytes are shown and counted, and the light is left alone.
// While the line is lent (RequestState::lineLent) it takes nothing.
#pragma once

#include "requeststate.h"

#include <QByteArray>
#include <functional>
#include <map>

struct PanelContext;

class ReceiveHandler
{
public:
    using CountShown = std::function<void(qint32 count)>;
    // The code that takes an answer to one kind of request apart; at most one runs per answer.
    using Branch = std::function<void(const QByteArray &answer)>;

    // Connects itself to the link's serial line.
    ReceiveHandler(PanelContext &link, CountShown showCount);

    void setBranch(RequestKind kind, Branch branch);
    void onExpectedArrived();
    void onLineError();

private:
    void countEvent();

    PanelContext &m_context;
    CountShown m_showCount;
    std::map<RequestKind, Branch> m_branches;
};
