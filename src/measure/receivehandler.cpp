#include "receivehandler.h"

#include "hextext.h"
#include "linkview.h"
#include "requeststate.h"
#include "serialcontrol.h"

#include <limits>

ReceiveHandler::ReceiveHandler(Link &link, CountShown showCount)
    : m_link(link), m_showCount(std::move(showCount))
{
}

void ReceiveHandler::setBranch(qint16 kind, Branch branch)
{
    m_branches.insert(kind, std::move(branch));
}

void ReceiveHandler::onComm()
{
    RequestState &state = m_link.state;
    if (state.RecCount < std::numeric_limits<qint32>::max())
        ++state.RecCount;
    m_showCount(state.RecCount);
    if (m_link.serial.commEvent() != CommEvents::Receive)
        return;
    // May be empty when the bytes were discarded between arrival and this event; every branch
    // copes with short answers, so an empty one only empties the monitor.
    const QByteArray answer = m_link.serial.input();
    m_link.serial.setInBufferCount(0);
    m_link.view.setReceiveText(answerHexText(answer));
    const auto branch = m_branches.constFind(state.CmdKind);
    if (branch != m_branches.constEnd())
        (*branch)(answer);
    m_link.view.showLight(Light::Connected);
}
