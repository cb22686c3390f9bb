/*
 * Runs the tool window's polling loop in a process of its own until that process is ended, so that
 * its processor time can be measured from outside. Both entry points lead to runWindow(), which
 * opens the window, checks the port, sets up the chosen watchers and only then starts the loop by
 * filling in the period and clicking the button. The caller follows along on stdout, where
 * "running" or an "error=" line appears.
 */
#include "trafficloop.h"

#include "linemonitor.h"
#include "measurementtools.h"
#include "messages.h"
#include "qseriallink.h"
#include "toolwindow.h"
#include "trafficlogwindow.h"
#include "trafficshell.h"
#include "trendwindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <cstdio>

namespace trafficloop {

namespace {

// Drops every message, so that no box can hold up a run nobody is there to click through.
class SilentMessages : public MessageSink
{
public:
    void showMessage(const QString &, const QString &, MessageIcon) override {}
};

void say(const char *line)
{
    // Flushed at once because stdout into a pipe is block buffered: "running" would otherwise sit
    // there while exec() goes on.
    std::fprintf(stdout, "%s\n", line);
    std::fflush(stdout);
}

void waitForExpose(QWidget &widget)
{
    // Gives up after 10 seconds without reporting it; the caller carries on either way.
    QDeadlineTimer deadline(10000);
    while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

namespace {

int runWindow(const QString &home, int periodMs, Log log, int trendSpan, Monitor monitor, bool emptyBeside)
{
    QSerialLink serial(home);
    SilentMessages messages;
    ToolWindow window(serial, messages, home);
    window.startUp();
    window.move(window.screen()->availableGeometry().topLeft());
    window.show();
    waitForExpose(window);
    if (!serial.isOpen()) {
        say("error=port_not_open");
        return 2;
    }
    auto *shell = window.findChild<TrafficShell *>();
    if (!shell) {
        say("error=no_traffic_shell");
        return 2;
    }
    // Cut before the loop starts, so the monitor sees none of its traffic.
    if (monitor == Monitor::Untapped)
        QObject::disconnect(&serial, nullptr, &shell->monitor(), nullptr);
    if (log == Log::Open) {
        shell->showLog();
        waitForExpose(*shell->logWindow());
    }
    if (trendSpan >= 0) {
        auto *tools = window.findChild<MeasurementTools *>();
        if (!tools) {
            say("error=no_measurement_tools");
            return 2;
        }
        tools->showTrend();
        tools->trendWindow()->setSpan(trendSpan);
        waitForExpose(*tools->trendWindow());
    }

    QWidget empty;
    if (emptyBeside) {
        empty.resize(TrendWindow::OpeningSize);
        empty.show();
        empty.activateWindow();
        waitForExpose(empty);
    }

    // The period has to be in the box before the click that starts the loop.
    window.findChild<QLineEdit *>(QStringLiteral("txtTimerSet"))->setText(QString::number(periodMs));
    window.findChild<QPushButton *>(QStringLiteral("cmdOneM"))->click();
    say("running");
    return QApplication::exec();
}

} // namespace

int run(const QString &home, int periodMs, Log log, int trendSpan, Monitor monitor)
{
    return runWindow(home, periodMs, log, trendSpan, monitor, false);
}

int runBesideEmptyWindow(const QString &home, int periodMs)
{
    return runWindow(home, periodMs, Log::Closed, -1, Monitor::Tapped, true);
}

int trendSpanOfRole(const QString &role)
{
    // The position in this list is the index handed to setSpan(), so "loop-trend-1h" gives 2;
    // reordering it would show the wrong span.
    static const char *const spans[] = {"loop-trend-1min", "loop-trend-10min", "loop-trend-1h", "loop-trend-all"};
    for (int i = 0; i < int(std::size(spans)); ++i)
        if (role == QLatin1String(spans[i]))
            return i;
    return -1;
}

} // namespace trafficloop
