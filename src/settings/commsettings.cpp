#include "commsettings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

QString commSettingsPath(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral("comm.set"));
}

CommSettings readCommSettings(const QString &dir)
{
    QFile file(commSettingsPath(dir));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The two numbers may be split by a comma or a line end; blanks around them do not matter.
    const QString text = QString::fromLatin1(file.read(256));
    static const QRegularExpression shape(QStringLiteral(
        "^[ \\t]*([+-]?\\d{1,6})[ \\t]*(?:,|\\r?\\n)[ \\t]*([+-]?\\d{1,6})[ \\t]*(?:[,\\r\\n]|$)"));
    const auto match = shape.match(text);
    if (!match.hasMatch())
        return {};
    const int num = match.captured(1).toInt();
    const int rate = match.captured(2).toInt();
    if (num < -32768 || num > 32767 || rate < -32768 || rate > 32767)
        return {};
    return {qint16(num), qint16(rate)};
}

bool writeCommSettings(const QString &dir, const CommSettings &settings)
{
    // The user's configuration directory does not exist until the first save.
    if (!QDir().mkpath(dir))
        return false;
    QSaveFile file(commSettingsPath(dir));
    // A directory that takes no new file but whose comm.set can be written (a shared program
    // directory made writable for that one file) is written in place; wherever a temporary file can
    // be made, the file is still replaced whole.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray line =
        QByteArray::number(settings.port) + ',' + QByteArray::number(settings.baudRate) + "\r\n";
    if (file.write(line) != line.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
