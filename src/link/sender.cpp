#include "sender.h"

#include "answerlength.h"
#include "hextext.h"
#include "linkview.h"
#include "messages.h"
#include "numbers.h"
#include "operatortexts.h"
#include "linelink.h"

Sender::Sender(LineLink &serial, RequestState &state, LinkView &view, MessageSink &messages)
    : m_serial(serial), m_state(state), m_view(view), m_messages(messages)
{
}

void Sender::expectAnswer(qint16 length)
{
    m_state.expectedLength = length;
    m_serial.expect(length);
}

bool Sender::checkedSend(RequestKind kind, const std::array<quint8, 4> &bytes2to5,
                         const std::function<void()> &ownStep)
{
    m_state.commandText.clear();
    m_view.setReceiveText(QString());
    if (ownStep)
        ownStep();
    if (!m_serial.isOpen()) {
        m_messages.show(texts::closedPort());
        m_view.showState(LinkState::PortClosed);
        m_state.portReady = false;
        return false;
    }
    m_view.showState(LinkState::AwaitingAnswer);
    m_serial.discardInput();
    // A box that does not convert into a byte goes out as 0; the send goes on regardless.
    const FrameHead head = {numbers::wholeByte(m_view.stationIdText()).value_or(0),
                            numbers::roundedByte(m_view.funIdText()).value_or(0),
                            bytes2to5[0],
                            bytes2to5[1],
                            bytes2to5[2],
                            bytes2to5[3]};
    const QByteArray frame = buildRequestFrame(head);
    // Reckoned as for a read of the count's low byte, whatever the function box holds.
    expectAnswer(qint16(modbus::readAnswerLength(head[5])));
    m_state.kind = kind;
    const bool written = m_serial.write(frame);
    m_state.commandText = requestHexText(frame);
    m_view.setCommandText(m_state.commandText);
    return written;
}

bool Sender::directSend(RequestKind kind, const FrameHead &head, qint16 threshold)
{
    m_state.kind = kind;
    m_state.commandText.clear();
    m_view.setReceiveText(QString());
    m_serial.discardInput();
    const QByteArray frame = buildRequestFrame(head);
    expectAnswer(threshold);
    m_state.commandText = requestHexText(frame);
    m_view.setCommandText(m_state.commandText);
    if (!m_serial.isOpen()) {
        m_view.showState(LinkState::PortClosed);
        return false;
    }
    m_view.showState(LinkState::Done);
    // A write the port refuses (the device went away a moment ago) shows like a closed port.
    if (!m_serial.write(frame)) {
        m_view.showState(LinkState::PortClosed);
        return false;
    }
    return true;
}
