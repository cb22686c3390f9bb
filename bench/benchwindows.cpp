/*
 * Builds the bare client area or the whole main window, as the kind asks, and starts it up before
 * handing ownership to the caller.
 */
#include "benchwindows.h"

#include "clientarea.h"
#include "mainwindow.h"

namespace benchwindows {

std::unique_ptr<QWidget> make(Kind kind, LineLink &serial, MessageSink &messages, const QString &home)
{
    if (kind == Kind::Bare) {
        auto window = std::make_unique<ClientArea>(serial, messages, home);
        window->startUp();
        return window;
    }
    auto window = std::make_unique<MainWindow>(serial, messages, home);
    window->startUp();
    return window;
}

} // namespace benchwindows
