// 查看 → 总线总览 hung onto the tool window: the bus overview's engine on the window's line, its
// window, made when first shown, and what a run asks of the rest: the window's loop stopped and
// its controls (and the scan) out of reach while the overview has the line, and the addresses a
// scan found offered to the overview's range box.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

class BusOverview;
class BusOverviewWindow;
class ClientArea;
class MenuHost;
class MeasurementTools;
class MessageSink;
class QAction;
class QWidget;
class LineLink;
struct ScanFind;
enum class ScanEnd;

class BusOverviewTools : public QObject
{
    Q_OBJECT
public:
    // windows: the parent of the overview's window.
    BusOverviewTools(ClientArea &client, LineLink &serial, MeasurementTools &tools, MessageSink &messages,
                     QWidget *windows);
    ~BusOverviewTools() override;

    QAction *overviewAction() const { return m_action; }
    // The menu item's handler, public so that tests can run it.
    void showOverview();
    // Made when first shown.
    BusOverviewWindow *overviewWindow() const;
    BusOverview &overview() { return *m_overview; }

private:
    void lendLine();
    void lineBack();
    void scanFound(const ScanFind &find);
    void scanEnded(ScanEnd end);

    ClientArea &m_client;
    MeasurementTools &m_tools;
    MessageSink &m_messages;
    QWidget *m_windows;
    std::unique_ptr<BusOverview> m_overview;
    QPointer<BusOverviewWindow> m_window;
    QAction *m_action = nullptr;
    QList<int> m_scanning;  // what the scan running has found so far
    QList<int> m_scanFinds; // what the last scan that found anything found
};

// Adds 总线总览 to window's 查看 menu, after the items already there.
BusOverviewTools *installBusOverview(MenuHost &window, LineLink &serial, MeasurementTools &tools,
                                     MessageSink &messages);
