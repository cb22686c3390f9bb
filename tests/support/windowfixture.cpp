/*
 * Builds the window over a private home directory, points the driver's lookups at it, and starts
 * it up only when asked.
 */
#include "windowfixture.h"

#include <QFile>

WindowFixture::WindowFixture(const QByteArray &commSet, bool startUp)
{
    if (!commSet.isEmpty()) {
        QFile file(m_home.filePath(QStringLiteral("comm.set")));
        file.open(QIODevice::WriteOnly);
        file.write(commSet);
    }
    m_window = std::make_unique<ClientArea>(serial, messages, m_home.path());
    drive(m_window.get());
    if (startUp)
        m_window->startUp();
}
