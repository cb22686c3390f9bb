#include "serialbyid.h"

#include <QDir>
#include <QFileInfo>

QStringList byIdNames(const QString &device, const QString &byIdDir)
{
    // The links are relative (../../ttyUSB0); what they resolve to is compared.
    QStringList names;
    const QDir byId(byIdDir);
    for (const QFileInfo &entry : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (entry.canonicalFilePath() == device)
            names << entry.absoluteFilePath();
    return names;
}
