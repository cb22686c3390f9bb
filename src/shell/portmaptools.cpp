/*
 * Provides a menu action that opens the port map dialog and links its changes to the port panel.
 * The dialog is made on the first trigger and reused while it exists. On Windows nothing is
 * installed.
 */
#include "portmaptools.h"

#include "captions.h"
#include "clientarea.h"
#include "menuhost.h"
#include "portmapdialog.h"
#include "portmaptexts.h"
#include "portpanel.h"
#include "linelink.h"

#include <QAction>
#include <QMenu>

PortMapTools::PortMapTools(PortPanel &ports, LineLink &serial, MessageSink &messages, QString homeDir,
                           QWidget *windows)
    : QObject(windows), m_ports(ports), m_serial(serial), m_messages(messages), m_homeDir(std::move(homeDir)),
      m_windows(windows)
{
    m_action = new QAction(this);
    captions::setCaption(m_action, portmaptexts::menuAction());
    m_action->setObjectName(QStringLiteral("portMapAction"));
    connect(m_action, &QAction::triggered, this, &PortMapTools::openPortMap);
}

PortMapTools::~PortMapTools()
{
    // The dialog is a child of m_windows, not of this object, so it needs its own delete. If the
    // window has destroyed it already, the QPointer is null and the delete does nothing.
    delete m_dialog;
}

PortMapDialog *PortMapTools::portMapDialog() const
{
    return m_dialog;
}

void PortMapTools::openPortMap()
{
    if (!m_dialog) {
        m_dialog = new PortMapDialog(m_homeDir, m_messages, m_windows);
        // The open line keeps the device it has; the next choice of the port opens the new one.
        connect(m_dialog, &PortMapDialog::mapChanged, &m_ports, &PortPanel::showPortDevices);
    }
    // Runs at each opening, so a reused dialog also starts from the line's current port.
    m_dialog->choosePort(m_serial.settings().port);
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

PortMapTools *installPortMap(MenuHost &window, LineLink &serial, MessageSink &messages,
                             const QString &homeDir)
{
#ifdef Q_OS_WIN
    // A port there is COMn itself; there is no map to edit.
    Q_UNUSED(window);
    Q_UNUSED(serial);
    Q_UNUSED(messages);
    Q_UNUSED(homeDir);
    // Callers must allow for null on this platform.
    return nullptr;
#else
    // Owned by the host window through the QObject parent; the returned pointer must not outlive
    // it.
    auto *tools =
        new PortMapTools(*window.client()->portPanel(), serial, messages, homeDir, window.hostWindow());
    window.toolsMenu()->addAction(tools->portMapAction());
    return tools;
#endif
}
