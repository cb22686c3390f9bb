// Everything around the client area that watches the line, hung onto the tool window from one
// place. For now the options (工具 → 通讯选项…).
#pragma once

#include "tooloptions.h"

#include <QObject>
#include <memory>

class MessageSink;
class QAction;
class SerialLink;
class ToolWindow;
class TrafficDialogs;

class TrafficShell : public QObject
{
    Q_OBJECT
public:
    // Adds the menu items to the window's menus; the window owns the result.
    TrafficShell(ToolWindow &window, SerialLink &serial, MessageSink &messages, const QString &homeDir);
    ~TrafficShell() override;

    const ToolOptions &options() const { return m_options; }
    QAction *optionsAction() const { return m_optionsAction; }

    // Tests answer the dialogs; the shell does not own them. nullptr brings back the real ones.
    void setDialogs(TrafficDialogs *dialogs);

public slots:
    // 通讯选项…: edits, saves and applies the options.
    void editOptions();

signals:
    // The options as saved, after the operator changed them.
    void optionsChanged(const ToolOptions &options);

private:
    void addMenuItems();

    ToolWindow &m_window;
    MessageSink &m_messages;
    QString m_homeDir;
    ToolOptions m_options;
    std::unique_ptr<TrafficDialogs> m_modalDialogs;
    TrafficDialogs *m_dialogs;
    QAction *m_optionsAction = nullptr;
};
