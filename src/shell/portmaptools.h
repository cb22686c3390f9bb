// 工具 → 端口映射… hung onto the tool window: the dialog over the home directory's ports/ map, made
// when first opened, and the port list's tooltips brought up to date when the map changes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class MenuHost;
class MessageSink;
class PortMapDialog;
class PortPanel;
class QAction;
class QWidget;
class LineLink;

class PortMapTools : public QObject
{
    Q_OBJECT
public:
    // windows: the parent of the dialog.
    PortMapTools(PortPanel &ports, LineLink &serial, MessageSink &messages, QString homeDir,
                 QWidget *windows);
    ~PortMapTools() override;

    QAction *portMapAction() const { return m_action; }
    // The menu item's handler, public so that tests can run it.
    void openPortMap();
    // Made when first opened.
    PortMapDialog *portMapDialog() const;

private:
    PortPanel &m_ports;
    LineLink &m_serial;
    MessageSink &m_messages;
    QString m_homeDir;
    QWidget *m_windows;
    QPointer<PortMapDialog> m_dialog;
    QAction *m_action = nullptr;
};

// Adds 端口映射… to window's 工具 menu, after the items already there (not on Windows, where port N
// is COMN and nothing maps it).
PortMapTools *installPortMap(MenuHost &window, LineLink &serial, MessageSink &messages,
                             const QString &homeDir);
