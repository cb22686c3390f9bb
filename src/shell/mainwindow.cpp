#include "mainwindow.h"

#include "adaptertools.h"
#include "busoverviewtools.h"
#include "captions.h"
#include "languagemenu.h"
#include "listentools.h"
#include "clientarea.h"
#include "measurementtools.h"
#include "messages.h"
#include "operatortexts.h"
#include "portmaptools.h"
#include "portreconnect.h"
#include "statuslight.h"
#include "trafficshell.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>

MainWindow::MainWindow(LineLink &serial, MessageSink &messages, const QString &homeDir, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                              Qt::CustomizeWindowHint),
      m_messages(messages), m_homeDir(homeDir)
{
    setObjectName(QStringLiteral("toolWindow"));
    setWindowTitle(texts::windowCaption());
    setWindowIcon(QIcon(windowIconPixmap()));

    m_client = new ClientArea(serial, messages, homeDir);
    // Filled with its own background, as a window of its own is: a control repainted in a poll is
    // then painted from the client area down, not from this window through its bars.
    m_client->setAutoFillBackground(true);
    // The client area as it is; it goes into a scroll area only on a screen too small for it
    // (fitInto), since every repaint of a poll pays for the levels a scroll area adds.
    setCentralWidget(m_client);

    buildMenus();
    auto *traffic = new TrafficShell(*this, serial, messages, homeDir);
    addLanguageMenu(m_helpMenu, m_homeDir);
    attachPortReconnect(*this, serial, *traffic);
    MeasurementTools *tools = installMeasurementTools(*this, serial, traffic->monitor(), messages);
    installBusOverview(*this, serial, *tools, messages);
    installAdapterCheck(*this, serial, m_homeDir);
    installPortMap(*this, serial, messages, homeDir);
    installBusListen(*this, serial, messages, homeDir);
    statusBar()->setSizeGripEnabled(false);
    setFixedSize(naturalSize());
}

void MainWindow::addStatusWidget(QWidget *widget, int stretch)
{
    statusBar()->addPermanentWidget(widget, stretch);
}

void MainWindow::buildMenus()
{
    m_fileMenu = menuBar()->addMenu(texts::fileMenu());
    m_fileMenu->setObjectName(QStringLiteral("fileMenu"));
    m_viewMenu = menuBar()->addMenu(texts::viewMenu());
    m_viewMenu->setObjectName(QStringLiteral("viewMenu"));
    m_toolsMenu = menuBar()->addMenu(texts::toolsMenu());
    m_toolsMenu->setObjectName(QStringLiteral("toolsMenu"));
    m_helpMenu = menuBar()->addMenu(texts::helpMenu());
    m_helpMenu->setObjectName(QStringLiteral("helpMenu"));

    // Exit stays the last item of the file menu; items added later go above it.
    m_quitAction = m_fileMenu->addAction(texts::quitAction(), this, &QWidget::close);
    m_quitAction->setObjectName(QStringLiteral("quitAction"));
    m_quitAction->setShortcut(QKeySequence::Quit);
    m_aboutAction = m_helpMenu->addAction(texts::aboutAction(), this, &MainWindow::showAbout);
    m_aboutAction->setObjectName(QStringLiteral("aboutAction"));
}

void MainWindow::retranslate()
{
    setWindowTitle(texts::windowCaption());
    m_fileMenu->setTitle(texts::fileMenu());
    m_viewMenu->setTitle(texts::viewMenu());
    m_toolsMenu->setTitle(texts::toolsMenu());
    m_helpMenu->setTitle(texts::helpMenu());
    m_quitAction->setText(texts::quitAction());
    m_aboutAction->setText(texts::aboutAction());
    // Items other modules hang off the bars with kept captions.
    captions::retranslate(menuBar());
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QMainWindow::changeEvent(event);
}

void MainWindow::showAbout()
{
    m_messages.show(texts::about(QStringLiteral(KT_VERSION), QDir::toNativeSeparators(m_homeDir)));
}

void MainWindow::startUp()
{
    m_client->startUp();
}

QSize MainWindow::naturalSize() const
{
    return {m_client->width(),
            menuBar()->sizeHint().height() + m_client->height() + statusBar()->sizeHint().height()};
}

void MainWindow::fitInto(const QRect &available)
{
    // The title bar and borders are known only once the window manager has framed the window; until
    // then allow for a typical title bar.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize border = frame.isEmpty() ? QSize(2, 32) : frame;
    QSize size = naturalSize();
    const QSize room = available.size() - border;
    if (size.width() > room.width() || size.height() > room.height()) {
        scrollClient();
        const int bar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // A scroll bar on one side takes room from the other, which may call for the second bar.
        if (size.height() > room.height())
            size.rwidth() += bar;
        if (size.width() > room.width())
            size.rheight() += bar;
        size = size.boundedTo(room);
    }
    setFixedSize(size);
}

void MainWindow::scrollClient()
{
    if (m_scroll)
        return;
    takeCentralWidget();
    // Keeps the client's fixed size, and shows no frame, nor bars while nothing needs scrolling.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("clientScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(false);
    m_scroll->setWidget(m_client);
    m_scroll->setBackgroundRole(QPalette::Window);
    // Never a stop of its own: the first control of the client area takes the focus at start, as
    // in the client area alone, and Tab goes from control to control as it always did.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    setCentralWidget(m_scroll);
}
