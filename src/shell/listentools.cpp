#include "listentools.h"

#include "captions.h"
#include "listentexts.h"
#include "listenwindow.h"
#include "mainwindow.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

QAction *installBusListen(MainWindow &window, SerialLink &serial, MessageSink &messages, const QString &homeDir)
{
    auto *action = new QAction(&window);
    captions::setCaption(action, listentexts::menuAction());
    action->setObjectName(QStringLiteral("busListenAction"));
    auto listener = std::make_shared<QPointer<ListenWindow>>();
    QObject::connect(action, &QAction::triggered, &window, [&window, &serial, &messages, homeDir, listener] {
        if (!*listener)
            *listener = new ListenWindow(serial, messages, homeDir, &window);
        (*listener)->show();
        (*listener)->raise();
        (*listener)->activateWindow();
    });
    window.toolsMenu()->addAction(action);
    return action;
}
