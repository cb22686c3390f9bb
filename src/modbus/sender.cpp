#include "sender.h"

#include "answerlength.h"
#include "hextext.h"
#include "linkview.h"
#include "messages.h"
#include "numbers.h"
#include "requeststate.h"
#include "serialcontrol.h"

Sender::Sender(SerialControl &serial, RequestState &state, LinkView &view, MessageSink &messages)
    : m_serial(serial), m_state(state), m_view(view), m_messages(messages)
{
}

QString Sender::closedPortMessage()
{
    return QStringLiteral("打开串口出错，请确定串口是否已被占用");
}

void Sender::resetInput()
{
    m_serial.setInBufferCount(0);
    m_serial.setInputLen(0);
    m_serial.setInputMode(1);
    m_serial.setRThreshold(0);
}

bool Sender::checkedSend(qint16 kind, const std::array<quint8, 4> &bytes2to5,
                         const std::function<void()> &ownStep)
{
    m_state.CmdText.clear();
    m_view.setReceiveText(QString());
    if (ownStep)
        ownStep();
    if (!m_serial.portOpen()) {
        m_messages.show(closedPortMessage());
        m_view.showLight(Light::NotConnected);
        m_state.PortReady = false;
        return false;
    }
    m_view.showLight(Light::Yellow);
    resetInput();
    // A box that does not convert into a byte goes out as 0; the send goes on regardless.
    const FrameHead head = {numbers::wholeByte(m_view.stationIdText()).value_or(0),
                            numbers::roundedByte(m_view.funIdText()).value_or(0),
                            bytes2to5[0],
                            bytes2to5[1],
                            bytes2to5[2],
                            bytes2to5[3]};
    const QByteArray frame = buildRequestFrame(head);
    // Reckoned as for a read of the count's low byte, whatever the function box holds.
    m_state.RecLength = qint16(modbus::readAnswerLength(head[5]));
    m_serial.setRThreshold(m_state.RecLength);
    m_state.CmdKind = kind;
    const bool written = m_serial.output(frame);
    m_state.CmdText = requestHexText(frame);
    m_view.setCommandText(m_state.CmdText);
    return written;
}

bool Sender::directSend(qint16 kind, const FrameHead &head, qint16 threshold)
{
    m_state.CmdKind = kind;
    m_state.CmdText.clear();
    m_view.setReceiveText(QString());
    resetInput();
    const QByteArray frame = buildRequestFrame(head);
    m_state.RecLength = threshold;
    m_state.CmdText = requestHexText(frame);
    m_serial.setRThreshold(threshold);
    m_view.setCommandText(m_state.CmdText);
    if (!m_serial.portOpen()) {
        m_view.showLight(Light::NotConnected);
        return false;
    }
    m_view.showLight(Light::Connected);
    // A write the port refuses (the device went away a moment ago) shows like a closed port.
    if (!m_serial.output(frame)) {
        m_view.showLight(Light::NotConnected);
        return false;
    }
    return true;
}
