// The frame "串口设置": port and baud rate lists and "保存设置". Choosing a port reopens the line at
// the rate in force; saving reopens it at the chosen rate and stores both in comm.set. Nothing
// else in the program opens or closes the port.
#pragma once

#include "commsettings.h"

#include <QGroupBox>

class QComboBox;
class QPushButton;
class SerialControl;
class MessageSink;
struct RequestState;

class PortPanel : public QGroupBox
{
    Q_OBJECT
public:
    PortPanel(QWidget *parent, SerialControl &serial, RequestState &state, MessageSink &messages,
              QString homeDir);

    // Start-up's part: the saved rate and port are selected, and selecting the port opens it.
    void startUp(const CommSettings &saved);

    // The Click handlers.
    void choosePort();
    void saveSettings();

    CommSettings current() const { return m_comm; }

private:
    // Closes, sets the chosen port and the rate; false when no port is chosen.
    bool preparePort(qint32 rate);
    void openPort();

    SerialControl &m_serial;
    RequestState &m_state;
    MessageSink &m_messages;
    QString m_homeDir;
    CommSettings m_comm;
    QComboBox *m_combo1 = nullptr;
    QComboBox *m_combo2 = nullptr;
    QPushButton *m_cmdCom = nullptr;
};

// The list item the operator has chosen, or -1 when the text shown is not one of the items.
int selectedItem(const QComboBox *combo);
