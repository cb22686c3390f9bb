/*
 * Ties the bus overview to the rest of the tool window through signals. A run's start stops the
 * polling loop and disables the client area and the scan action, and its finish enables both
 * again. Apart from that, addresses from the scan are gathered one by one and handed to the
 * overview's window when the scan ends, or when that window is first made.
 */
#include "busoverviewtools.h"

#include "busoverview.h"
#include "busoverviewtexts.h"
#include "busoverviewwindow.h"
#include "captions.h"
#include "clientarea.h"
#include "menuhost.h"
#include "measurementtools.h"
#include "observationpanel.h"
#include "sensorscan.h"

#include <QAction>
#include <QMenu>

BusOverviewTools::BusOverviewTools(ClientArea &client, LineLink &serial, MeasurementTools &tools,
                                   MessageSink &messages, QWidget *windows)
    : QObject(windows), m_client(client), m_tools(tools), m_messages(messages), m_windows(windows)
{
    m_overview = std::make_unique<BusOverview>(serial, client.state());
    connect(m_overview.get(), &BusOverview::started, this, &BusOverviewTools::lendLine);
    connect(m_overview.get(), &BusOverview::finished, this, &BusOverviewTools::lineBack);
    connect(&tools.scan(), &SensorScan::found, this, &BusOverviewTools::scanFound);
    connect(&tools.scan(), &SensorScan::finished, this, &BusOverviewTools::scanEnded);

    m_action = new QAction(this);
    captions::setCaption(m_action, busoverviewtexts::menuAction());
    m_action->setObjectName(QStringLiteral("busOverviewAction"));
    connect(m_action, &QAction::triggered, this, &BusOverviewTools::showOverview);
}

BusOverviewTools::~BusOverviewTools()
{
    // It reads the engine held here; with the tool window it is gone already.
    delete m_window;
}

BusOverviewWindow *BusOverviewTools::overviewWindow() const
{
    return m_window;
}

void BusOverviewTools::showOverview()
{
    if (!m_window) {
        m_window = new BusOverviewWindow(*m_overview, m_messages, m_windows);
        // A scan may have ended before this window existed; scanEnded could only keep its finds
        // then.
        m_window->offerAddresses(m_scanFinds);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void BusOverviewTools::lendLine()
{
    // The overview has the line to itself: the loop would poll through it, and every other control
    // of the window (and the scan) would send on it.
    m_client.observationPanel()->stopLoop();
    m_client.setEnabled(false);
    m_tools.scanAction()->setEnabled(false);
}

// Enables what lendLine disabled; the loop it stopped is not started again here.
void BusOverviewTools::lineBack()
{
    m_client.setEnabled(true);
    m_tools.scanAction()->setEnabled(true);
}

// A find marked as collided, or one without an address above 0, is left out of what the overview
// is offered.
void BusOverviewTools::scanFound(const ScanFind &find)
{
    if (!find.collided && find.address > 0)
        m_scanning << find.address;
}

void BusOverviewTools::scanEnded(ScanEnd)
{
    // A scan that found nothing keeps the earlier list: after finds 3 and 7, an empty scan still
    // leaves 3 and 7 on offer.
    if (!m_scanning.isEmpty()) {
        m_scanFinds = m_scanning;
        if (m_window)
            m_window->offerAddresses(m_scanFinds);
    }
    // Emptied after every scan, or the next one would add its finds to these.
    m_scanning.clear();
}

BusOverviewTools *installBusOverview(MenuHost &window, LineLink &serial, MeasurementTools &tools,
                                     MessageSink &messages)
{
    // Owned by the host window as its QObject parent; the caller must not delete the result.
    auto *overview = new BusOverviewTools(*window.client(), serial, tools, messages, window.hostWindow());
    window.viewMenu()->addAction(overview->overviewAction());
    return overview;
}
