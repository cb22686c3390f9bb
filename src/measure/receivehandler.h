// The handler of every event of the serial control: counts it, takes the waiting bytes, shows
// them in the receive monitor, hands them to the branch of the outstanding request's kind and
// turns the light green. Branches register themselves by kind; kinds without one only show.
#pragma once

#include "receivebranches.h"

#include <QHash>

struct Link;

class ReceiveHandler : public ReceiveBranches
{
public:
    using CountShown = std::function<void(qint32 count)>;

    ReceiveHandler(Link &link, CountShown showCount);

    void setBranch(qint16 kind, Branch branch) override;
    // The OnComm handler.
    void onComm();

private:
    Link &m_link;
    CountShown m_showCount;
    QHash<qint16, Branch> m_branches;
};
