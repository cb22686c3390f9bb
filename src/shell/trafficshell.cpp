#include "trafficshell.h"

#include "captions.h"
#include "linemonitor.h"
#include "clientarea.h"
#include "messages.h"
#include "networkaddress.h"
#include "portmap.h"
#include "portpanel.h"
#include "linelink.h"
#include "menuhost.h"
#include "trafficdialogs.h"
#include "trafficlogmodel.h"
#include "trafficlogwindow.h"
#include "trafficrecorder.h"
#include "trafficstatus.h"
#include "trafficuitexts.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>

namespace {

struct LineErrorFault
{
    LineError error;
    LineFault fault;
    // For the log's 说明 column and the file: what the port reported, untranslated; none for a
    // device gone, whose row names the device instead.
    const char *detail;
};

constexpr LineErrorFault LineErrorFaults[] = {
    {LineError::Break, LineFault::Other, "break"},
    {LineError::Framing, LineFault::Other, "framing error"},
    {LineError::Overrun, LineFault::Other, "overrun"},
    {LineError::ReceiveOverflow, LineFault::Other, "receive buffer overflow"},
    {LineError::Parity, LineFault::Other, "parity error"},
    {LineError::WriteRefused, LineFault::WriteFailed, "write refused"},
    {LineError::DeviceLost, LineFault::DeviceGone, nullptr},
};

const LineErrorFault &faultOf(LineError error)
{
    for (const LineErrorFault &entry : LineErrorFaults)
        if (entry.error == error)
            return entry;
    Q_UNREACHABLE();
}

LineFault faultOf(OpenFailure failure)
{
    switch (failure) {
    case OpenFailure::NotFound:
        return LineFault::PortNotFound;
    case OpenFailure::PermissionDenied:
        return LineFault::PortDenied;
    case OpenFailure::Busy:
        return LineFault::PortBusy;
    case OpenFailure::ConnectionRefused:
        return LineFault::ConnectionRefused;
    case OpenFailure::HostNotFound:
        return LineFault::HostNotFound;
    // No route, or nothing heard back within the timeout: the operator checks the same things.
    case OpenFailure::HostUnreachable:
    case OpenFailure::NoConnection:
        return LineFault::NoConnection;
    case OpenFailure::None:
    case OpenFailure::Other:
        break;
    }
    return LineFault::PortNotOpened;
}

} // namespace

TrafficShell::TrafficShell(MenuHost &window, LineLink &serial, MessageSink &messages,
                           const QString &homeDir)
    : QObject(window.hostWindow()), m_window(window), m_serial(serial), m_messages(messages),
      m_homeDir(homeDir), m_options(readToolOptions(homeDir)),
      m_modalDialogs(std::make_unique<ModalTrafficDialogs>()), m_dialogs(m_modalDialogs.get()),
      m_monitor(new LineMonitor(this)), m_log(new TrafficLogModel(this)),
      m_recorder(new TrafficRecorder(messages, this)), m_status(new TrafficStatus)
{
    setObjectName(QStringLiteral("trafficShell"));
    // An open log repaints its whole table with each batch (each cell's text laid out again), which
    // at a fast loop costs more than everything else the window does; the cost is per batch, not
    // per row. A batch at most every two seconds halves what one a second costs, and a lone
    // transaction (a 单次) still shows at once.
    m_log->setBatchInterval(LogBatchIntervalMs);
    m_window.addStatusWidget(m_status, 1);
    connect(m_monitor, &LineMonitor::transactionClosed, m_status, &TrafficStatus::addTransaction);
    connect(m_monitor, &LineMonitor::transactionClosed, m_log, &TrafficLogModel::addTransaction);
    connect(m_monitor, &LineMonitor::transactionClosed, m_recorder, &TrafficRecorder::addTransaction);
    tapLink();
    tapPortPanel();
    addMenuItems();
    applyOptions();
}

TrafficShell::~TrafficShell() = default;

void TrafficShell::tapLink()
{
    // Stamped by the monitor's own clock as the link reports them; the write tap fires once the
    // backend has handed the whole frame over, which is as close to its completion as we learn.
    connect(&m_serial, &LineLink::dataWritten, m_monitor, [this](const QByteArray &bytes) {
        m_monitor->requestWritten(bytes, m_monitor->nowNs(), m_serial.requestTransactionId(),
                                  m_serial.connectMs());
    });
    connect(&m_serial, &LineLink::dataArrived, m_monitor,
            [this](const QByteArray &bytes) { m_monitor->bytesArrived(bytes, m_monitor->nowNs()); });
    connect(&m_serial, &LineLink::strayAnswer, m_monitor, [this](const QByteArray &frame, quint16 id) {
        m_monitor->strayAnswer(frame, id, m_monitor->nowNs());
    });
    connect(&m_serial, &LineLink::lineError, this, &TrafficShell::onLineError);
}

void TrafficShell::onLineError(LineError error)
{
    const LineErrorFault &entry = faultOf(error);
    const QString device = portDevice(m_serial.settings().port, m_homeDir);
    const QString detail = entry.detail ? QString::fromLatin1(entry.detail) : device;
    // A port on the network is not an adapter that was pulled: its row says the connection ended.
    const bool connectionEnded = entry.fault == LineFault::DeviceGone && looksLikeNetworkAddress(device);
    const LineFault fault = connectionEnded ? LineFault::ConnectionLost : entry.fault;
    m_monitor->lineError(fault, detail, m_monitor->nowNs());
}

void TrafficShell::tapPortPanel()
{
    // The closed-port box says only that the port is not open; the status bar and the log, which
    // show the last transaction, say why, from the moment the open failed.
    PortPanel *panel = m_window.client()->portPanel();
    connect(panel, &PortPanel::openFailed, m_monitor, [this](OpenFailure why, const QString &device) {
        m_monitor->lineError(faultOf(why), device, m_monitor->nowNs());
    });
    connect(panel, &PortPanel::noPortChosen, m_monitor,
            [this] { m_monitor->lineError(LineFault::NoPortChosen, QString(), m_monitor->nowNs()); });
}

void TrafficShell::setDialogs(TrafficDialogs *dialogs)
{
    m_dialogs = dialogs ? dialogs : m_modalDialogs.get();
    if (m_logWindow)
        m_logWindow->setDialogs(m_dialogs);
}

void TrafficShell::addMenuItems()
{
    // Parented to their menus, where the window's retranslation finds them.
    m_recordAction = new QAction(m_window.fileMenu());
    captions::setCaption(m_recordAction, trafficuitexts::recordToFileAction());
    m_recordAction->setObjectName(QStringLiteral("recordTrafficAction"));
    m_recordAction->setCheckable(true);
    connect(m_recordAction, &QAction::triggered, this, &TrafficShell::toggleRecording);
    connect(m_recorder, &TrafficRecorder::recordingChanged, m_recordAction, &QAction::setChecked);
    // Exit stays the file menu's last item.
    m_window.fileMenu()->insertAction(m_window.quitAction(), m_recordAction);

    m_logAction = m_window.viewMenu()->addAction(QString(), this, &TrafficShell::showLog);
    captions::setCaption(m_logAction, trafficuitexts::trafficLogAction());
    m_logAction->setObjectName(QStringLiteral("trafficLogAction"));

    m_optionsAction = m_window.toolsMenu()->addAction(QString(), this, &TrafficShell::editOptions);
    captions::setCaption(m_optionsAction, trafficuitexts::optionsAction());
    m_optionsAction->setObjectName(QStringLiteral("optionsAction"));
}

void TrafficShell::showLog()
{
    if (!m_logWindow) {
        // Its own top-level window, but closed with the tool window.
        m_logWindow = new TrafficLogWindow(*m_log, m_messages, m_dialogs, m_window.hostWindow());
    }
    m_logWindow->show();
    m_logWindow->raise();
    m_logWindow->activateWindow();
}

void TrafficShell::toggleRecording()
{
    if (m_recorder->isRecording()) {
        m_recorder->stop();
    } else {
        const QString path =
            m_dialogs->saveCsvPath(m_window.hostWindow(), trafficuitexts::recordDialogTitle(),
                                   TrafficRecorder::suggestedPath(QDateTime::currentDateTime()));
        if (!path.isEmpty())
            m_recorder->start(path);
    }
    // A cancelled dialog or a file that would not open leaves the item as it was.
    m_recordAction->setChecked(m_recorder->isRecording());
}

void TrafficShell::editOptions()
{
    const std::optional<ToolOptions> edited = m_dialogs->editOptions(m_window.hostWindow(), m_options);
    if (!edited)
        return;
    m_options = *edited;
    m_options.answerTimeoutMs = ToolOptions::clampedTimeout(m_options.answerTimeoutMs);
    // The options apply for this run even when they cannot be kept for the next.
    if (!writeToolOptions(m_homeDir, m_options))
        m_messages.show(trafficuitexts::optionsNotSaved(toolOptionsPath(m_homeDir)));
    applyOptions();
    emit optionsChanged(m_options);
}

void TrafficShell::applyOptions()
{
    m_monitor->setAnswerTimeout(m_options.answerTimeoutMs);
    m_monitor->setEchoExpected(m_options.removeEcho);
    m_serial.setRemoveEcho(m_options.removeEcho);
}
