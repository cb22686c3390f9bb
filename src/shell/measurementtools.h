// The tools around the measurements: recording the polls' measurements to a CSV file (文件 menu),
// the trend window (查看) and the sensor scan (工具). installMeasurementTools adds all three to the
// tool window's menus; tests build MeasurementTools over a bare main window.
#pragma once

#include "savedialog.h"
#include "transaction.h"
#include "trendseries.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class CsvLogFile;
class LineMonitor;
class ClientArea;
class MessageSink;
class QAction;
class QWidget;
class ScanDialog;
class SensorScan;
class LineLink;
class MenuHost;
class TrendWindow;

class MeasurementTools : public QObject
{
    Q_OBJECT
public:
    // monitor: the line monitor tapping serial; its closed exchanges are what is recorded.
    // windows: the parent of the trend window and the scan dialog. With no saveDialog the
    // program's file dialog is used.
    MeasurementTools(ClientArea &client, LineLink &serial, LineMonitor &monitor, MessageSink &messages,
                     QWidget *windows, SaveDialog *saveDialog = nullptr);
    ~MeasurementTools() override;

    QAction *recordAction() const { return m_record; }
    QAction *trendAction() const { return m_trend; }
    QAction *scanAction() const { return m_scanAction; }

    // The menu items' handlers, public so that tests can run them.
    void setRecording(bool on);
    void showTrend();
    void openScan();

    bool isRecording() const;
    // Made when first shown.
    TrendWindow *trendWindow() const;
    ScanDialog *scanDialog() const;
    SensorScan &scan() { return *m_scan; }

private:
    void exchangeClosed(const Transaction &transaction);
    void recordingFailed(const QString &path, const QString &reason);

    ClientArea &m_client;
    LineLink &m_serial;
    MessageSink &m_messages;
    QWidget *m_windows;
    FileSaveDialog m_fileDialog;
    SaveDialog &m_saveDialog;
    CsvLogFile *m_csv = nullptr;
    TrendSeries m_series;
    QPointer<TrendWindow> m_trendWindow;
    std::unique_ptr<SensorScan> m_scan;
    QPointer<ScanDialog> m_scanDialog;
    QAction *m_record = nullptr;
    QAction *m_trend = nullptr;
    QAction *m_scanAction = nullptr;
};

// Adds the three menu items to window's menus (recording above 退出).
MeasurementTools *installMeasurementTools(MenuHost &window, LineLink &serial, LineMonitor &monitor,
                                          MessageSink &messages);
