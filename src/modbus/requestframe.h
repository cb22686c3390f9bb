// The 8-byte Modbus RTU request: six leading bytes closed by their CRC, low byte first.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <array>

using FrameHead = std::array<quint8, 6>;

QByteArray buildRequestFrame(const FrameHead &head);
