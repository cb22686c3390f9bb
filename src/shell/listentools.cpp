/*
 * Adds a menu action that opens one listening window and brings the same window forward on later
 * triggers.
 */
#include "listentools.h"

#include "captions.h"
#include "listentexts.h"
#include "listenwindow.h"
#include "menuhost.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

QAction *installBusListen(MenuHost &window, LineLink &serial, MessageSink &messages, const QString &homeDir)
{
    QWidget *parent = window.hostWindow();
    auto *action = new QAction(parent);
    captions::setCaption(action, listentexts::menuAction());
    action->setObjectName(QStringLiteral("busListenAction"));
    // Shared so that the lambda can assign to it. The QPointer turns null when the window is
    // destroyed, and the next trigger then makes a new one.
    auto listener = std::make_shared<QPointer<ListenWindow>>();
    QObject::connect(action, &QAction::triggered, parent, [parent, &serial, &messages, homeDir, listener] {
        if (!*listener)
            *listener = new ListenWindow(serial, messages, homeDir, parent);
        (*listener)->show();
        (*listener)->raise();
        (*listener)->activateWindow();
    });
    window.toolsMenu()->addAction(action);
    return action;
}
