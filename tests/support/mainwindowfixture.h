// The whole tool window (client area, menu bar, status bar and what watches the line) over a fake
// serial link in a private home directory, with the traffic features' dialogs answered by the test.
#pragma once

#include "fakelinelink.h"
#include "recordingmessages.h"
#include "mainwindow.h"
#include "trafficdialogs.h"
#include "trafficshell.h"
#include "windowdriver.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Answers each dialog with what the test set, and counts how often it was asked.
class AnsweringDialogs : public TrafficDialogs
{
public:
    std::optional<ToolOptions> optionsAnswer; // nothing: the operator cancels
    QString pathAnswer;                       // empty: the operator cancels
    int optionsAsked = 0;
    QStringList suggestedPaths;

    std::optional<ToolOptions> editOptions(QWidget *, const ToolOptions &) override
    {
        ++optionsAsked;
        return optionsAnswer;
    }
    QString saveCsvPath(QWidget *, const QString &, const QString &suggested) override
    {
        suggestedPaths << suggested;
        return pathAnswer;
    }
};

class MainWindowFixture : public WindowDriver
{
public:
    // ini, when given, is written to kt-sensor-tool.ini before the window is built.
    explicit MainWindowFixture(const QByteArray &ini = QByteArray(), bool startUp = true);
    ~MainWindowFixture();

    QString home() const { return m_home.path(); }
    MainWindow &window() { return *m_window; }
    TrafficShell &shell() { return *m_shell; }
    // Builds the window again over the same home directory, as the next run of the program would.
    void restart();

    FakeLineLink serial;
    RecordingMessages messages;
    AnsweringDialogs dialogs;

private:
    void build(bool startUp);

    QTemporaryDir m_home;
    std::unique_ptr<MainWindow> m_window;
    TrafficShell *m_shell = nullptr;
};
