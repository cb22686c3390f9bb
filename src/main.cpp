#include "apphome.h"
#include "boxmessages.h"
#include "fonts.h"
#include "language.h"
#include "clientarea.h"
#include "observationpanel.h"
#include "portlink.h"
#include "quitonsignal.h"
#include "mainwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QTimer>

namespace {

// The command line speaks English, as kt-sensor's does: it is read in a terminal or a unit file,
// before any language has been chosen in the window.
void describeOptions(QCommandLineParser &parser, const QCommandLineOption &startLoop)
{
    parser.setApplicationDescription(
        QStringLiteral("Set up and test KT7416R and KT9531R soil sensors over Modbus RTU, in a window."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(startLoop);
}

// --help and --version print and leave from a plain QCoreApplication, so that they work where there
// is no display (a QApplication aborts there). Returns when neither is asked for; the parse only
// looks for them, and leaves anything else on the line, the toolkit's own options included, to
// the window's parse.
void answerHelpOrVersion(int &argc, char *argv[], const QCommandLineOption &startLoop)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    describeOptions(parser, startLoop);
    parser.parse(arguments);
    const bool version = parser.isSet(QStringLiteral("version"));
    const bool help = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
    if (!version && !help)
        return;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kt-sensor-tool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KT_VERSION));
    if (version)
        parser.showVersion();
    parser.showHelp(0);
}

} // namespace

int main(int argc, char *argv[])
{
    // An unattended station starts its cyclic poll without anyone at the window.
    const QCommandLineOption startLoop(
        QStringLiteral("start-loop"),
        QStringLiteral("Once the window is open, start the cyclic poll with this period in milliseconds, as "
                       "typing it into the polling period box and pressing the loop button would."),
        QStringLiteral("ms"));
    answerHelpOrVersion(argc, argv, startLoop);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kt-sensor-tool"));
    QApplication::setApplicationVersion(QStringLiteral(KT_VERSION));
    // Wayland ties the window to its menu entry and icon by this id, the desktop file's name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kt_sensor_tool.KtSensorTool"));
    useProgramFont();

    QCommandLineParser parser;
    describeOptions(parser, startLoop);
    parser.process(app);
    quitOnTerminationSignals(app);

    const QString home = appHomeDir();
    // Before any window exists, so that it is built in the operator's language.
    applyLanguage(savedLanguage(home));
    PortLink serial(home);
    BoxMessages messages;
    MainWindow window(serial, messages, home);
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
