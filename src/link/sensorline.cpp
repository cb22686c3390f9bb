/*
 * Stores the device, rate and fixed framing in the port; opening it is left to the caller.
 */
#include "sensorline.h"

void setUpSensorLine(QSerialPort &port, const QString &device, int baudRate)
{
    port.setPortName(device);
    port.setBaudRate(baudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
}
