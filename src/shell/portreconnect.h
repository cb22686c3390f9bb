// A port that comes back by itself: after the port's device went away (a USB adapter that dropped
// off the bus and returns a moment later at the same place), a cheap look once a second whether the
// mapped device is there again, and when it is, the port reopened as choosing it in Combo1 would.
// While the device is gone PortReady is cleared, so that a running loop waits without a box instead
// of polling into the closed port, and no reopen happens under a message box opened since.
// Choosing a port, turning the option off or closing the window stops the looking; with the option
// off the loss is still told, and the loop's next poll finds the port closed and says so in its box.
#pragma once

#include "linelink.h"

#include <QObject>
#include <QTimer>
#include <optional>

class PortPanel;
class QLabel;
class QWidget;
class MenuHost;
class TrafficShell;

class PortReconnect : public QObject
{
    Q_OBJECT
public:
    static constexpr int LookIntervalMs = 1000;

    // Stops when window is closed; parent owns it.
    PortReconnect(LineLink &serial, PortPanel &panel, QWidget &window, QObject *parent = nullptr);

    // 串口断开后自动重连 (on unless turned off). Off stops a look in progress; on resumes it while
    // the lost port is still closed.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    bool isWatching() const { return m_timer.isActive(); }
    int lookInterval() const { return m_timer.interval(); }
    // Tests look more often than once a second.
    void setLookInterval(int ms) { m_timer.setInterval(ms); }

public slots:
    // Forgets the lost port: the operator has chosen what to open.
    void stop();

signals:
    // The device under the open port went away; reported whether or not the option is on.
    void portLost(qint16 port);
    // The lost port is open again with the settings it had.
    void portBack(qint16 port);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onLineError(LineError error);
    void look();

    LineLink &m_serial;
    PortPanel &m_panel;
    QTimer m_timer;
    bool m_enabled = true;
    std::optional<PortSettings> m_lost;
    int m_lostAtLoopLevel = 0; // the event loops running when the loss was reported
};

namespace texts {
// Status bar, with the time of day the port went away or came back.
QString portLostStatus(qint16 port, const QString &time);
QString portBackStatus(qint16 port, const QString &time);
// A rate in force on the line that comm.set does not hold.
QString rateNotSavedStatus(qint32 rate);
} // namespace texts

// Hangs the reconnecting onto the tool window: the watcher over its client area's port panel, on or
// off as traffic's 通讯选项 say, a label in its status bar that says when the port was lost and when
// it came back, and a row in the traffic log by traffic's monitor when it came back (the loss has
// its row as a line error).
// Beside it, a label that says when the rate in force is not the saved one, until it is saved.
PortReconnect *attachPortReconnect(MenuHost &window, LineLink &serial, TrafficShell &traffic);
