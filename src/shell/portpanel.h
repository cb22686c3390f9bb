// The frame "串口设置": port and baud rate lists and "保存设置". Choosing a port from its list reopens
// the line at the rate in force; saving reopens it at the chosen rate and stores both in comm.set.
// Typing in the boxes never opens, closes or saves anything. Nothing else in the program opens or
// closes the port.
#pragma once

#include "commsettings.h"
#include "linelink.h"

#include <QGroupBox>

class QComboBox;
class QPushButton;
class MessageSink;
struct RequestState;

class PortPanel : public QGroupBox
{
    Q_OBJECT
public:
    PortPanel(QWidget *parent, LineLink &serial, RequestState &state, MessageSink &messages,
              QString homeDir);

    // Start-up's part: the saved rate and port are selected, and selecting the port opens it.
    void startUp(const CommSettings &saved);

    // The Click handlers.
    void choosePort();
    void saveSettings();

    // Opens the port of the last choice again with the same settings, with the effect that choosing
    // it in Combo1 has when the open succeeds (the receive threshold of 1, PortReady set, so a
    // running loop goes on). Nothing changes when the open fails. For a port whose device came back.
    bool reopen();

    // Puts rate in force for this run, as if it had been saved: the line of the last choice reopened
    // at it and the rate list showing it; comm.set keeps what it holds. False when the port did not
    // open (said as openFailed) or no port is chosen.
    bool useRate(qint32 rate);

    // The line went away under the open port and is waited for: PortReady is cleared, so that a
    // running loop waits for the reopen instead of polling into the closed port.
    void holdForReopen();

    // Each port's item tells what it opens, as the ports/ map says at this moment.
    void showPortDevices();

    CommSettings current() const { return m_settings; }
    // Shows rate in the rate list as if picked there; opens and saves nothing.
    void showRate(qint32 rate);

signals:
    // The operator chose a port or saved the settings: what was opened before no longer matters.
    void portChosen();
    // An open of the chosen port failed, and why; device is the port's path. The line stays closed,
    // which the next request's box says without the reason.
    void openFailed(OpenFailure why, const QString &device);
    // Nothing was opened because no port of the list is chosen.
    void noPortChosen();
    // rate is in force on the line but comm.set holds another (or none).
    void rateNotSaved(qint32 rate);
    // comm.set now holds the port and rate in force.
    void settingsSaved();

private:
    // Closes, sets the chosen port and the rate; false when no port is chosen.
    bool preparePort(qint32 rate);
    void openPort();
    // Opens the line with m_line; false (and said) when the device would not open.
    bool openLine();

    LineLink &m_serial;
    RequestState &m_state;
    MessageSink &m_messages;
    QString m_homeDir;
    CommSettings m_settings;
    PortSettings m_line; // what the next open uses
    QComboBox *m_portBox = nullptr;
    QComboBox *m_baudBox = nullptr;
    QPushButton *m_saveButton = nullptr;
};

// The list item the operator has chosen, or -1 when the text shown is not one of the items.
int selectedItem(const QComboBox *combo);
