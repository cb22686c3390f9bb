// The window's shared controls as the senders and receive branches see them: the Modbus boxes,
// the command monitor and the status light, each owned by its own panel.
#pragma once

#include "linkview.h"

class ModbusFieldsPanel;
class CommandMonitorPanel;
class StatusLight;

class WindowLinkView : public LinkView
{
public:
    WindowLinkView(ModbusFieldsPanel &fields, CommandMonitorPanel &monitor, StatusLight &light);

    QString stationIdText() const override;
    void setStationIdText(const QString &text) override;
    QString funIdText() const override;
    QString startIdText() const override;
    QString dataLengthText() const override;
    void setDataLengthText(const QString &text) override;
    void setCommandText(const QString &text) override;
    void setReceiveText(const QString &text) override;
    void showState(LinkState state) override;

private:
    ModbusFieldsPanel &m_fields;
    CommandMonitorPanel &m_monitor;
    StatusLight &m_light;
};
