#include "trafficshell.h"

#include "messages.h"
#include "toolwindow.h"
#include "trafficdialogs.h"
#include "trafficuitexts.h"

#include <QAction>
#include <QMenu>

TrafficShell::TrafficShell(ToolWindow &window, SerialLink &, MessageSink &messages, const QString &homeDir)
    : QObject(&window), m_window(window), m_messages(messages), m_homeDir(homeDir),
      m_options(readToolOptions(homeDir)), m_modalDialogs(std::make_unique<ModalTrafficDialogs>()),
      m_dialogs(m_modalDialogs.get())
{
    setObjectName(QStringLiteral("trafficShell"));
    addMenuItems();
}

TrafficShell::~TrafficShell() = default;

void TrafficShell::setDialogs(TrafficDialogs *dialogs)
{
    m_dialogs = dialogs ? dialogs : m_modalDialogs.get();
}

void TrafficShell::addMenuItems()
{
    m_optionsAction = m_window.toolsMenu()->addAction(trafficuitexts::optionsAction(), this,
                                                      &TrafficShell::editOptions);
    m_optionsAction->setObjectName(QStringLiteral("optionsAction"));
}

void TrafficShell::editOptions()
{
    const std::optional<ToolOptions> edited = m_dialogs->editOptions(&m_window, m_options);
    if (!edited)
        return;
    m_options = *edited;
    m_options.answerTimeoutMs = ToolOptions::clampedTimeout(m_options.answerTimeoutMs);
    // The options apply for this run even when they cannot be kept for the next.
    if (!writeToolOptions(m_homeDir, m_options))
        m_messages.show(trafficuitexts::optionsNotSaved(toolOptionsPath(m_homeDir)));
    emit optionsChanged(m_options);
}
