// How every part of the program sets a serial port up for the sensors' bus before opening it.
#pragma once

#include <QSerialPort>
#include <QString>

// The device and rate given, and the sensors' framing: 8 data bits, no parity, one stop bit and no
// flow control (an RS-485 adapter has no handshake lines to follow).
void setUpSensorLine(QSerialPort &port, const QString &device, int baudRate);
