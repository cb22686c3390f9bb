#include "apphome.h"
#include "boxmessages.h"
#include "fonts.h"
#include "language.h"
#include "mainwindow.h"
#include "observationpanel.h"
#include "qseriallink.h"
#include "quitonsignal.h"
#include "toolwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kt-sensor-tool"));
    QApplication::setApplicationVersion(QStringLiteral(KT_VERSION));
    // Wayland ties the window to its menu entry and icon by this id, the desktop file's name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kt_sensor_tool.KtSensorTool"));
    useProgramFont();

    // An unattended station starts its cyclic poll without anyone at the window.
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption startLoop(
        QStringLiteral("start-loop"),
        QCoreApplication::translate("Main", "窗口打开后按此周期（毫秒）开始循环查询，如同在“定时时长”中输入该值后按下“循环”。"),
        QStringLiteral("ms"));
    parser.addOption(startLoop);
    parser.process(app);
    quitOnTerminationSignals(app);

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
    // From inside the event loop, as a click would come: a refused period's box is then modal in
    // the running program.
    if (parser.isSet(startLoop)) {
        QTimer::singleShot(0, &window, [&window, period = parser.value(startLoop)] {
            window.client()->observationPanel()->startLoopAt(period);
        });
    }
    return app.exec();
}
