#include "adaptertools.h"

#include "adaptercheckdialog.h"
#include "captions.h"
#include "mainwindow.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <memory>

QAction *installAdapterCheck(MainWindow &window, SerialLink &serial, const QString &homeDir)
{
    auto *action = new QAction(&window);
    captions::setCaption(action, adapterCheckMenuAction());
    action->setObjectName(QStringLiteral("adapterCheckAction"));
    auto dialog = std::make_shared<QPointer<AdapterCheckDialog>>();
    QObject::connect(action, &QAction::triggered, &window, [&window, &serial, homeDir, dialog] {
        if (!*dialog)
            *dialog = new AdapterCheckDialog(serial, homeDir, &window);
        else
            (*dialog)->takeWindowPort();
        (*dialog)->show();
        (*dialog)->raise();
        (*dialog)->activateWindow();
    });
    window.toolsMenu()->addAction(action);
    return action;
}
