// The dialog "端口映射": COM1 to COM16 and what each opens (ports/comN in the home directory), and
// the editing of one: a serial device of this machine, a network address of either kind, or the
// default. 测试连接 tries what the fields describe before anything is written; 保存映射 writes it.
#pragma once

#include "connectiontest.h"
#include "messages.h"
#include "networkaddress.h"
#include "serialdevices.h"

#include <QDialog>
#include <functional>
#include <optional>

class MessageSink;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

class PortMapDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int PortCount = 16;

    PortMapDialog(QString homeDir, MessageSink &messages, QWidget *parent = nullptr);

    // The port whose mapping the fields edit, 1 to PortCount.
    void choosePort(int port);

    // The buttons' handlers, public so that tests can run them.
    void saveMapping();
    void testConnection();
    void refreshDevices();

signals:
    // ports/comN was written or removed.
    void mapChanged(int port);

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildControls();
    void retranslate();
    void showStatus(std::function<QString()> text);
    void fillPortRow(int port);
    void loadEntry(int port);
    void fillDevices();
    void deviceChosen();
    void kindChosen();
    // What the fields map the port to: the device (the default one included) or the address, and
    // its text as the map holds it.
    struct Mapping
    {
        enum class Kind { Device, Network, Default } kind;
        QString target;
        NetworkAddress address;
    };
    // The mapping the fields describe, or nothing when they describe none, said in a box.
    std::optional<Mapping> mappingOfFields();
    // The address the network fields describe, or nothing with the box that says why.
    std::optional<NetworkAddress> addressOfFields(OperatorMessage *why) const;
    // The device path field, or nothing with the box that says why.
    std::optional<QString> deviceOfFields(OperatorMessage *why) const;
    void tested(ConnectionOutcome outcome, const QString &detail);

    QString m_homeDir;
    MessageSink &m_messages;
    int m_port = 1;
    QList<SerialDevice> m_devices;
    ConnectionTest m_tester;
    QString m_testTarget;
    std::function<QString()> m_statusText;

    QTreeWidget *m_ports = nullptr;
    QGroupBox *m_mapping = nullptr;
    QButtonGroup *m_kinds = nullptr;
    QRadioButton *m_useDevice = nullptr;
    QTreeWidget *m_deviceList = nullptr;
    QPushButton *m_refresh = nullptr;
    QLabel *m_devicePathLabel = nullptr;
    QLineEdit *m_devicePath = nullptr;
    QRadioButton *m_useNetwork = nullptr;
    QLabel *m_networkKindLabel = nullptr;
    QComboBox *m_networkKind = nullptr;
    QLabel *m_hostLabel = nullptr;
    QLineEdit *m_host = nullptr;
    QLabel *m_portLabel = nullptr;
    QLineEdit *m_networkPort = nullptr;
    QRadioButton *m_useDefault = nullptr;
    QLabel *m_takesEffect = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_testButton = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_close = nullptr;
};
