#include "apphome.h"
#include "boxmessages.h"
#include "fonts.h"
#include "mainwindow.h"
#include "qseriallink.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kt-sensor-tool"));
    QFont font = QApplication::font();
    font.setFamilies(QStringList{font.family()} + cjkFallbacks());
    QApplication::setFont(font);

    const QString home = appHomeDir();
    QSerialLink serial(home);
    BoxMessages messages;
    MainWindow window(serial, messages, home);
    messages.setParent(&window);
    window.startUp();

    const QRect screen = window.screen()->availableGeometry();
    window.move(screen.center() - window.rect().center());
    window.show();
    return app.exec();
}
