// 总线监听: a separate window that listens on a port of its own and never sends. Above, a row per
// frame in the 通讯记录's own model and view; below, a row per address; a port (COMn as mapped, or
// a device path), a rate and an answer timeout, 开始 / 停止, 保存抓包… for the frames heard since
// 开始, and a plain line that says it only listens.
#pragma once

#include "buslistener.h"

#include <QWidget>
#include <deque>
#include <functional>
#include <memory>

class ListenPort;
class ListenTallyModel;
class MessageSink;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class LineLink;
class TrafficLogModel;
class TrafficDialogs;
class TrafficLogWindow;

class ListenWindow : public QWidget
{
    Q_OBJECT
public:
    // The file 保存抓包… writes, or an empty path when the operator cancelled.
    using PathChooser = std::function<QString(QWidget *parent, const QString &title, const QString &suggested)>;
    // Frames kept for 保存抓包…: the last ones of a long session.
    static constexpr int CaptureCapacity = 100000;

    // serial is the main window's line: its port is not listened to while it is open.
    ListenWindow(LineLink &serial, MessageSink &messages, const QString &homeDir, QWidget *parent = nullptr);
    ~ListenWindow() override;

    void setPathChooser(PathChooser chooser) { m_choosePath = std::move(chooser); }
    // The dialogs of the rows' 另存为 CSV; nullptr brings back the real ones. Not owned.
    void setLogDialogs(TrafficDialogs *dialogs);

    // The buttons' handlers, public so that the shell and tests can run them.
    void startListening();
    void stopListening();
    void saveCapture();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void retranslate();
    // The device the port box names, or an empty text when it names none.
    QString chosenDevice() const;
    bool isTheWindowsPort(const QString &device) const;
    void take(const listening::Heard &heard);
    void setRunning(bool running);
    void showStatus(std::function<QString()> text);

    LineLink &m_serial;
    MessageSink &m_messages;
    QString m_homeDir;
    ListenPort *m_listener;
    TrafficLogModel *m_log;
    ListenTallyModel *m_tallies;
    std::deque<listening::HeardFrame> m_frames;
    PathChooser m_choosePath;
    std::unique_ptr<TrafficDialogs> m_modalDialogs;

    QLabel *m_portLabel = nullptr;
    QComboBox *m_port = nullptr;
    QLabel *m_baudLabel = nullptr;
    QComboBox *m_baud = nullptr;
    QLabel *m_timeoutLabel = nullptr;
    QSpinBox *m_timeout = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_note = nullptr;
    TrafficLogWindow *m_rows = nullptr;
    QTableView *m_table = nullptr;
    QLabel *m_status = nullptr;
    std::function<QString()> m_statusText;
};
