#include "benchwindows.h"

#include "mainwindow.h"
#include "toolwindow.h"

namespace benchwindows {

std::unique_ptr<QWidget> make(Kind kind, SerialLink &serial, MessageSink &messages, const QString &home)
{
    if (kind == Kind::Bare) {
        auto window = std::make_unique<MainWindow>(serial, messages, home);
        window->startUp();
        return window;
    }
    auto window = std::make_unique<ToolWindow>(serial, messages, home);
    window->startUp();
    return window;
}

} // namespace benchwindows
