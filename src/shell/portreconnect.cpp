#include "portreconnect.h"

#include "linemonitor.h"
#include "clientarea.h"
#include "portpanel.h"
#include "menuhost.h"
#include "trafficshell.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QThread>
#include <QTime>

PortReconnect::PortReconnect(LineLink &serial, PortPanel &panel, QWidget &window, QObject *parent)
    : QObject(parent), m_serial(serial), m_panel(panel)
{
    m_timer.setInterval(LookIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PortReconnect::look);
    connect(&m_serial, &LineLink::lineError, this, &PortReconnect::onLineError);
    connect(&m_panel, &PortPanel::portChosen, this, &PortReconnect::stop);
    window.installEventFilter(this);
}

void PortReconnect::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!m_enabled) {
        m_timer.stop();
    } else if (m_lost && !m_serial.isOpen()) {
        m_panel.holdForReopen();
        m_timer.start();
    }
}

void PortReconnect::stop()
{
    m_lost.reset();
    m_timer.stop();
}

bool PortReconnect::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close)
        stop();
    return QObject::eventFilter(watched, event);
}

void PortReconnect::onLineError(LineError error)
{
    // A device that vanishes is reported once and leaves the port closed; nothing else calls for a
    // reopen (a refused write leaves the port open).
    if (error != LineError::DeviceLost || m_serial.isOpen())
        return;
    m_lost = m_serial.settings();
    m_lostAtLoopLevel = QThread::currentThread()->loopLevel();
    emit portLost(m_lost->port);
    if (!m_enabled)
        return;
    // An unattended loop waits for the reopen instead of running into the closed port, whose
    // modal box would hold the station until someone came to close it.
    m_panel.holdForReopen();
    m_timer.start();
}

void PortReconnect::look()
{
    // Not from inside an event loop opened since the loss, such as a message box's: the poll whose
    // closed-port box it is clears PortReady once the box's loop has ended, which would undo a
    // reopen made meanwhile and leave a running loop waiting for good.
    if (!m_lost || QThread::currentThread()->loopLevel() > m_lostAtLoopLevel)
        return;
    // A stat of the mapped path; the open, with its lock file and line settings, only once the
    // device is there. An open that fails (still settling, taken by another program) is tried again
    // at the next look.
    if (!m_serial.devicePresent(*m_lost) || !m_panel.reopen())
        return;
    const qint16 port = m_lost->port;
    stop();
    emit portBack(port);
}

namespace texts {

QString portLostStatus(qint16 port, const QString &time)
{
    return QCoreApplication::translate("Reconnect", "COM%1 已断开 %2，等待重新连接").arg(port).arg(time);
}

QString portBackStatus(qint16 port, const QString &time)
{
    return QCoreApplication::translate("Reconnect", "COM%1 已重新连接 %2").arg(port).arg(time);
}

QString rateNotSavedStatus(qint32 rate)
{
    return QCoreApplication::translate("Reconnect", "波特率 %1 已生效，未保存（保存设置 可保存）").arg(rate);
}

} // namespace texts

PortReconnect *attachPortReconnect(MenuHost &window, LineLink &serial, TrafficShell &traffic)
{
    QWidget *parent = window.hostWindow();
    auto *reconnect = new PortReconnect(serial, *window.client()->portPanel(), *parent, parent);
    // A label of its own at the bar's right end: other parts of the bar keep their places.
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("portReconnectStatus"));
    label->setVisible(false);
    window.addStatusWidget(label);
    const auto show = [label](const QString &text) {
        label->setText(text);
        label->setVisible(true);
    };
    const auto now = [] { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); };
    QObject::connect(reconnect, &PortReconnect::portLost, label,
                     [show, now](qint16 port) { show(texts::portLostStatus(port, now())); });
    QObject::connect(reconnect, &PortReconnect::portBack, label,
                     [show, now](qint16 port) { show(texts::portBackStatus(port, now())); });

    // The rate the scan's 使用 put in force is the line's until saved or changed; its own label, so
    // that the port's loss and return do not hide it.
    auto *rateLabel = new QLabel(parent);
    rateLabel->setObjectName(QStringLiteral("portRateStatus"));
    rateLabel->setVisible(false);
    window.addStatusWidget(rateLabel);
    PortPanel *panel = window.client()->portPanel();
    QObject::connect(panel, &PortPanel::rateNotSaved, rateLabel, [rateLabel](qint32 rate) {
        rateLabel->setText(texts::rateNotSavedStatus(rate));
        rateLabel->setVisible(true);
    });
    QObject::connect(panel, &PortPanel::settingsSaved, rateLabel, [rateLabel] { rateLabel->setVisible(false); });

    reconnect->setEnabled(traffic.options().autoReconnect);
    QObject::connect(&traffic, &TrafficShell::optionsChanged, reconnect,
                     [reconnect](const ToolOptions &options) { reconnect->setEnabled(options.autoReconnect); });
    // The monitor logs the loss as a line error; the return gets a row of its own.
    LineMonitor *monitor = &traffic.monitor();
    QObject::connect(reconnect, &PortReconnect::portBack, monitor, [monitor](qint16 port) {
        monitor->lineError(LineFault::Reopened, QStringLiteral("COM%1 reopened").arg(port), monitor->nowNs());
    });
    return reconnect;
}
