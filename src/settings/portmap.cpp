#include "portmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString portDevice(int port, const QString &homeDir)
{
#ifdef Q_OS_WIN
    Q_UNUSED(homeDir);
    return QStringLiteral("COM%1").arg(port);
#else
    const QString entry = QDir(homeDir).filePath(QStringLiteral("ports/com%1").arg(port));
    const QFileInfo info(entry);
    if (info.isSymLink())
        return info.symLinkTarget();
    if (info.isFile()) {
        QFile file(entry);
        if (file.open(QIODevice::ReadOnly)) {
            const QString path = QString::fromLocal8Bit(file.readLine(4096)).trimmed();
            if (!path.isEmpty())
                return path;
        }
    }
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}
