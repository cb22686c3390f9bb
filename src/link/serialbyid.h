// The stable names udev gives serial adapters under /dev/serial/by-id/ (maker, product, serial
// number), which stay with an adapter whichever ttyUSB number it gets.
#pragma once

#include <QString>
#include <QStringList>

// The names in byIdDir that lead to device (a canonical path), in name order.
QStringList byIdNames(const QString &device, const QString &byIdDir = QStringLiteral("/dev/serial/by-id"));
