/*
 * Puts a menu action on the window that creates the adapter check dialog on first use and
 * afterwards brings the same one forward with the window's port taken over again.
 */
#include "adaptertools.h"

#include "adaptercheckdialog.h"
#include "captions.h"
#include "menuhost.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <memory>

QAction *installAdapterCheck(MenuHost &window, LineLink &serial, const QString &homeDir)
{
    QWidget *parent = window.hostWindow();
    auto *action = new QAction(parent);
    captions::setCaption(action, adapterCheckMenuAction());
    action->setObjectName(QStringLiteral("adapterCheckAction"));
    // Shared by every run of the handler; the QPointer turns null if the dialog is deleted, and
    // the next trigger then makes a new one.
    auto dialog = std::make_shared<QPointer<AdapterCheckDialog>>();
    QObject::connect(action, &QAction::triggered, parent, [parent, &serial, homeDir, dialog] {
        if (!*dialog)
            *dialog = new AdapterCheckDialog(serial, homeDir, parent);
        else
            (*dialog)->takeWindowPort();
        (*dialog)->show();
        (*dialog)->raise();
        (*dialog)->activateWindow();
    });
    window.toolsMenu()->addAction(action);
    return action;
}
