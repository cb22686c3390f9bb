// Where a command that expects an answer registers the code that takes it apart, by the kind of
// request it sends. The receive handler runs at most one branch per answer.
#pragma once

#include "requeststate.h"

#include <QByteArray>
#include <functional>

class ReceiveBranches
{
public:
    using Branch = std::function<void(const QByteArray &answer)>;
    virtual ~ReceiveBranches() = default;
    virtual void setBranch(RequestKind kind, Branch branch) = 0;
};
