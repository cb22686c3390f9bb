#include "apphome.h"

#include "commsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The path with symbolic links resolved where it exists, so that /bin and /usr/bin on a merged
// system, or a prefix reached through a link, compare as the directories they are.
QString realPath(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

} // namespace

bool isWritableDir(const QString &dir)
{
    const QFileInfo info(dir);
    return info.isDir() && info.isWritable();
}

bool isUnderAny(const QString &dir, const QStringList &roots)
{
    const QString path = realPath(dir);
    for (const QString &root : roots) {
        if (root.isEmpty())
            continue;
        const QString base = realPath(root);
        if (path == base || path.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString chooseAppHome(const HomeCandidates &candidates, const std::function<bool(const QString &)> &writable)
{
    if (!candidates.environment.isEmpty())
        return candidates.environment;
    // An installed program's directory is never its home, even where it could be written (by root):
    // settings saved there would be every user's and writable by none of them.
    const bool portable = !isUnderAny(candidates.programDir, candidates.systemDirs);
    if (portable &&
        (QFileInfo::exists(commSettingsPath(candidates.programDir)) || writable(candidates.programDir)))
        return candidates.programDir;
    return candidates.userDir;
}

QStringList systemProgramDirs()
{
    return {QStringLiteral("/usr"), QStringLiteral("/opt"), QStringLiteral(KT_INSTALL_BINDIR)};
}

QString userHomeDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kt-sensor-tool");
}

QString appHomeDir()
{
    return chooseAppHome({qEnvironmentVariable("KT_SENSOR_TOOL_HOME"), QCoreApplication::applicationDirPath(),
                          userHomeDir(), systemProgramDirs()});
}
