// Everything around the client area that watches the line, hung onto the tool window from one
// place: the line monitor tapping the window's link, whose transactions feed the status bar, the
// traffic log (查看 → 通讯记录) and the recording (文件 → 记录通讯到文件…), and the options
// (工具 → 通讯选项…). The client area's handlers never learn that any of it exists.
#pragma once

#include "tooloptions.h"

#include <QObject>
#include <memory>

class LineMonitor;
class MessageSink;
class QAction;
class LineLink;
class MenuHost;
class TrafficDialogs;
class TrafficLogModel;
class TrafficLogWindow;
class TrafficRecorder;
class TrafficStatus;
enum class LineError;

class TrafficShell : public QObject
{
    Q_OBJECT
public:
    static constexpr int LogBatchIntervalMs = 2000;

    // Adds the menu items and the status bar's figures to the window, which owns the result.
    TrafficShell(MenuHost &window, LineLink &serial, MessageSink &messages, const QString &homeDir);
    ~TrafficShell() override;

    const ToolOptions &options() const { return m_options; }
    LineMonitor &monitor() const { return *m_monitor; }
    TrafficStatus &status() const { return *m_status; }
    TrafficLogModel &log() const { return *m_log; }
    TrafficRecorder &recorder() const { return *m_recorder; }
    // The 通讯记录 window once it has been opened, else nullptr.
    TrafficLogWindow *logWindow() const { return m_logWindow; }

    QAction *recordAction() const { return m_recordAction; }
    QAction *logAction() const { return m_logAction; }
    QAction *optionsAction() const { return m_optionsAction; }

    // Tests answer the dialogs; the shell does not own them. nullptr brings back the real ones.
    void setDialogs(TrafficDialogs *dialogs);

public slots:
    // 通讯选项…: edits, saves and applies the options.
    void editOptions();
    // 通讯记录: opens the window, or brings it to the front.
    void showLog();
    // 记录通讯到文件…: asks for a file and starts, or stops when recording.
    void toggleRecording();

signals:
    // The options as saved, after the operator changed them.
    void optionsChanged(const ToolOptions &options);

private:
    void tapLink();
    // Why the port is not open, told by the port frame.
    void tapPortPanel();
    void onLineError(LineError error);
    void addMenuItems();
    void applyOptions();

    MenuHost &m_window;
    LineLink &m_serial;
    MessageSink &m_messages;
    QString m_homeDir;
    ToolOptions m_options;
    std::unique_ptr<TrafficDialogs> m_modalDialogs;
    TrafficDialogs *m_dialogs;

    LineMonitor *m_monitor;
    TrafficLogModel *m_log;
    TrafficRecorder *m_recorder;
    TrafficStatus *m_status;
    TrafficLogWindow *m_logWindow = nullptr; // made when first shown; closing only hides it

    QAction *m_recordAction = nullptr;
    QAction *m_logAction = nullptr;
    QAction *m_optionsAction = nullptr;
};
