// Which device a port number opens. On Windows port N is COMN. Elsewhere ports/comN in the home
// directory names it (a symbolic link to the device, or a file whose one line is its path), and
// without one port N is /dev/ttyS<N-1>.
#pragma once

#include <QString>

QString portDevice(int port, const QString &homeDir);
