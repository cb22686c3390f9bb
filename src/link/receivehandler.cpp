#include "receivehandler.h"

#include "hextext.h"
#include "linkview.h"
#include "linelink.h"
#include "soundframe.h"

#include <limits>

ReceiveHandler::ReceiveHandler(PanelContext &link, CountShown showCount)
    : m_context(link), m_showCount(std::move(showCount))
{
    QObject::connect(&m_context.serial, &LineLink::expectedArrived, &m_context.serial,
                     [this] { onExpectedArrived(); });
    QObject::connect(&m_context.serial, &LineLink::lineError, &m_context.serial, [this] { onLineError(); });
}

void ReceiveHandler::setBranch(RequestKind kind, Branch branch)
{
    m_branches[kind] = std::move(branch);
}

void ReceiveHandler::countEvent()
{
    RequestState &state = m_context.state;
    if (state.eventCount < std::numeric_limits<qint32>::max())
        ++state.eventCount;
    m_showCount(state.eventCount);
}

void ReceiveHandler::onLineError()
{
    if (m_context.state.lineLent)
        return;
    countEvent();
}

void ReceiveHandler::onExpectedArrived()
{
    // The borrower reads its own answers; none of them is the window's to count or show.
    if (m_context.state.lineLent)
        return;
    countEvent();
    // May be empty when the bytes were discarded between arrival and this signal; every branch
    // copes with short answers, so an empty one only empties the monitor.
    const QByteArray answer = m_context.serial.takeArrived();
    m_context.view.setReceiveText(answerHexText(answer));
    const auto branch = m_branches.find(m_context.state.kind);
    if (branch == m_branches.end()) {
        m_context.view.showState(LinkState::Done);
        return;
    }
    // Bytes that do not begin with a whole frame under a right CRC were damaged on the line (or are
    // an adapter's echo): taking values from them would show a measurement that was never made
    // under a green light. They stay in the monitor and the count; the light stays as the send
    // left it, as for an answer that never came.
    if (!modbus::soundFrameAt(answer, 0))
        return;
    branch->second(answer);
    m_context.view.showState(LinkState::Done);
}
