/*
 * Builds the tool's fixed window and wires its panels to one link state, one sender and one
 * receive handler. The constructor works in layers: first the panels, then the view, sender,
 * context and receive handler, and last the attach calls that give panels their way to the line.
 * After that, startUp fills in a first address and passes the saved settings to the port panel,
 * and showFoundSensor does likewise with a scan's result.
 */
#include "clientarea.h"

#include "addresspanel.h"
#include "calibrationpanel.h"
#include "commandmonitorpanel.h"
#include "commsettings.h"
#include "controls.h"
#include "linkview.h"
#include "modbusfieldspanel.h"
#include "observationpanel.h"
#include "operatortexts.h"
#include "parametercommands.h"
#include "parameterpanel.h"
#include "portpanel.h"
#include "receivehandler.h"
#include "registervalues.h"
#include "sender.h"
#include "linelink.h"
#include "statuslight.h"
#include "windowlinkview.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

ClientArea::ClientArea(LineLink &serial, MessageSink &messages, const QString &homeDir, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_serial(serial), m_messages(messages), m_homeDir(homeDir)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(texts::windowCaption());
    setWindowIcon(QIcon(windowIconPixmap()));
    setFixedSize(twips(0, 0, 12885, 11205).size());
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, windowGrey());
    setPalette(palette);
    // A widget inside another shows its parent's background unless this is set, and the grey above
    // would not appear.
    setAutoFillBackground(true);

    m_fields = new ModbusFieldsPanel(this);
    m_port = new PortPanel(this, m_serial, m_state, m_messages, m_homeDir);
    m_observation = new ObservationPanel(this);
    m_address = new AddressPanel(this);
    m_parameters = new ParameterPanel(this);
    m_calibration = new CalibrationPanel(this);
    m_monitor = new CommandMonitorPanel(this);
    makeLabel(this, QStringLiteral("Label4"),
              {"ClientArea",
               QT_TRANSLATE_NOOP("ClientArea", "kt-sensor-tool · KT7416R / KT9531R 土壤水分温度传感器 Modbus RTU 设置与测试工具")},
              twips(120, 10920, 12375, 255));

    // The order matters from here: the view refers to panels made above, the sender to the view,
    // the context to both, and the receive handler to the context.
    m_view = std::make_unique<WindowLinkView>(*m_fields, *m_monitor, *m_observation->statusLight());
    m_sender = std::make_unique<Sender>(m_serial, m_state, *m_view, m_messages);
    m_context = std::make_unique<PanelContext>(PanelContext{m_serial, m_state, *m_view, m_messages, *m_sender});
    m_receive = std::make_unique<ReceiveHandler>(
        *m_context, [this](qint32 count) { m_observation->showEventCount(count); });

    m_observation->attach(*m_context, *m_receive);
    m_address->attach(*m_context, *m_receive);
    m_calibration->attach(m_messages);
    // Needs the context and the receive handler, and must exist before the parameter panel is
    // attached and the calibration rows are added to it.
    m_parameterCommands = new ParameterCommands(*m_context, *m_receive, this);
    m_parameters->attach(*m_parameterCommands);
    // The calibration frame's parameter rows and read targets are served like the parameter frame's.
    const CalibrationControls &c = m_calibration->controls();
    m_parameterCommands->addRow(4, c.slope, c.readSlope, c.writeSlope);
    m_parameterCommands->addRow(5, c.offset, c.readOffset, c.writeOffset);
    m_parameterCommands->addReadTarget(registers::TargetRA, c.ra, c.readRa);
    m_parameterCommands->addReadTarget(registers::TargetRB, c.rb, c.readRb);
    m_parameterCommands->addReadTarget(registers::TargetVoltage, c.voltage, c.readVoltage);
    // Names every box after its label.
    captions::retranslate(this);
}

void ClientArea::changeEvent(QEvent *event)
{
    // Captions only: what the boxes hold, the port and the light stay as they are.
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(texts::windowCaption());
        captions::retranslate(this);
    }
    QWidget::changeEvent(event);
}

// Defaulted here because the unique_ptr members need their complete types to delete them, and the
// header only declares those. These members go before the child panels, which QWidget's destructor
// deletes, so a panel must not use its context while being destroyed.
ClientArea::~ClientArea() = default;

void ClientArea::startUp()
{
    m_observation->showValuePanel();
    // A missing or faulty file gives 0,0, which goes to the port panel like any other setting.
    const CommSettings saved = readCommSettings(m_homeDir);
    // The address is not part of CommSettings, so each start begins at 1.
    m_fields->txtStationID->setText(QStringLiteral("1"));
    m_port->startUp(saved);
}

void ClientArea::showFoundSensor(qint32 baudRate, int address)
{
    m_fields->txtStationID->setText(QString::number(address));
    m_port->useRate(baudRate);
}
