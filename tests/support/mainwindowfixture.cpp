/*
 * Builds the tool window over a home directory that outlives it.
 */
#include "mainwindowfixture.h"

#include <QFile>

MainWindowFixture::MainWindowFixture(const QByteArray &ini, bool startUp)
{
    QFile comm(m_home.filePath(QStringLiteral("comm.set")));
    comm.open(QIODevice::WriteOnly);
    comm.write("1,9600\r\n");
    comm.close();
    if (!ini.isEmpty()) {
        QFile file(toolOptionsPath(m_home.path()));
        file.open(QIODevice::WriteOnly);
        file.write(ini);
    }
    build(startUp);
}

MainWindowFixture::~MainWindowFixture() = default;

void MainWindowFixture::restart()
{
    // The old window must go first: the assignment in build() would otherwise construct the new
    // one while the old one still used the same link.
    m_window.reset();
    serial.close();
    build(true);
}

void MainWindowFixture::build(bool startUp)
{
    m_window = std::make_unique<MainWindow>(serial, messages, m_home.path());
    m_shell = m_window->findChild<TrafficShell *>();
    if (!m_shell)
        qFatal("the tool window has no traffic shell");
    // Set before startUp(), so that a dialog asked for there already gets the test's answer.
    m_shell->setDialogs(&dialogs);
    drive(m_window.get());
    if (startUp)
        m_window->startUp();
}
