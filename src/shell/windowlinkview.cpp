/*
 * Passes each call straight to a widget owned by one of three panels and keeps no copy of any
 * text, so a getter returns what the box holds at the moment of the call.
 */
#include "windowlinkview.h"

#include "commandmonitorpanel.h"
#include "modbusfieldspanel.h"
#include "statuslight.h"

#include <QLineEdit>
#include <QPlainTextEdit>

// Only references are kept, so the panels and the light must outlive this view.
WindowLinkView::WindowLinkView(ModbusFieldsPanel &fields, CommandMonitorPanel &monitor, StatusLight &light)
    : m_fields(fields), m_monitor(monitor), m_light(light)
{
}

QString WindowLinkView::stationIdText() const
{
    return m_fields.txtStationID->text();
}
void WindowLinkView::setStationIdText(const QString &text)
{
    m_fields.txtStationID->setText(text);
}
QString WindowLinkView::funIdText() const
{
    return m_fields.txtFunID->text();
}
QString WindowLinkView::startIdText() const
{
    return m_fields.txtStartID->text();
}
QString WindowLinkView::dataLengthText() const
{
    return m_fields.txtDataLength->text();
}
void WindowLinkView::setDataLengthText(const QString &text)
{
    m_fields.txtDataLength->setText(text);
}
void WindowLinkView::setCommandText(const QString &text)
{
    m_monitor.txtCommand->setText(text);
}
void WindowLinkView::setReceiveText(const QString &text)
{
    m_monitor.txtState->setPlainText(text);
}
// There is no default branch, so a compiler that checks enum switches can point out a newly added
// state; until it is handled here, such a state leaves the light as it was.
void WindowLinkView::showState(LinkState state)
{
    switch (state) {
    case LinkState::AwaitingAnswer:
        m_light.bringToFront(Light::Yellow);
        return;
    case LinkState::Done:
        m_light.bringToFront(Light::Connected);
        return;
    case LinkState::PortClosed:
        m_light.bringToFront(Light::NotConnected);
        return;
    }
}
