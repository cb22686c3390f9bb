#include "apphome.h"
#include "boxmessages.h"
#include "fonts.h"
#include "language.h"
#include "qseriallink.h"
#include "toolwindow.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kt-sensor-tool"));
    // Wayland ties the window to its menu entry and icon by this id, the desktop file's name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kt_sensor_tool.KtSensorTool"));
    useProgramFont();

    const QString home = appHomeDir();
    // Before any window exists, so that it is built in the operator's language.
    applyLanguage(savedLanguage(home));
    QSerialLink serial(home);
    BoxMessages messages;
    ToolWindow window(serial, messages, home);
    messages.setParent(&window);
    window.startUp();

    const QRect screen = window.screen()->availableGeometry();
    window.fitInto(screen);
    window.move(screen.center() - window.rect().center());
    window.show();
    return app.exec();
}
