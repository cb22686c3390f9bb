// The client area: the fixed window of the tool as operators know it, inside the main window's
// bars. It owns the link state, builds each frame as a panel, hands every panel the context it
// sends through, and runs the start-up sequence before it is first shown.
#pragma once

#include "requeststate.h"

#include <QWidget>
#include <memory>

class LineLink;
class MessageSink;
class Sender;
class ReceiveHandler;
class WindowLinkView;
class ModbusFieldsPanel;
class PortPanel;
class CommandMonitorPanel;
class ObservationPanel;
class ParameterPanel;
class AddressPanel;
class CalibrationPanel;
class ParameterCommands;
struct PanelContext;

class ClientArea : public QWidget
{
    Q_OBJECT
public:
    // The line and the message seam are the window's only ways out; tests pass fakes.
    ClientArea(LineLink &serial, MessageSink &messages, const QString &homeDir,
               QWidget *parent = nullptr);
    ~ClientArea() override;

    // The Load event: reads comm.set and opens the saved port.
    void startUp();

    // A sensor found by the scan: its address in the device address box and its rate in force on
    // the line (the port reopened at it, the rate list showing it). Nothing is saved: "保存设置"
    // stores the rate.
    void showFoundSensor(qint32 baudRate, int address);

    RequestState &state() { return m_state; }
    PortPanel *portPanel() const { return m_port; }
    ObservationPanel *observationPanel() const { return m_observation; }

protected:
    void changeEvent(QEvent *event) override;

private:
    LineLink &m_serial;
    MessageSink &m_messages;
    QString m_homeDir;
    RequestState m_state;

    ModbusFieldsPanel *m_fields;
    PortPanel *m_port;
    ObservationPanel *m_observation;
    AddressPanel *m_address;
    ParameterPanel *m_parameters;
    CalibrationPanel *m_calibration;
    CommandMonitorPanel *m_monitor;

    std::unique_ptr<WindowLinkView> m_view;
    std::unique_ptr<Sender> m_sender;
    std::unique_ptr<PanelContext> m_context;
    std::unique_ptr<ReceiveHandler> m_receive;
    ParameterCommands *m_parameterCommands = nullptr;
};
