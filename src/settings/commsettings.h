// comm.set: the port number and baud rate kept between runs, one line "4,9600" CR LF.
#pragma once

#include <QString>
#include <QtGlobal>

struct CommSettings
{
    qint16 port = 0;
    qint16 baudRate = 0;
};

// A file that is missing, unreadable, short or holds a number outside 16 bits reads as 0,0:
// no port chosen and the default rate.
CommSettings readCommSettings(const QString &dir);
// Replaces the file whole, so that a crash or a full disk never leaves half a line behind; makes
// the directory when it is missing. Where the directory takes no new file, writes comm.set in place.
bool writeCommSettings(const QString &dir, const CommSettings &settings);
QString commSettingsPath(const QString &dir);
