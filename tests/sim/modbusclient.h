// libmodbus as the sim tests' independent Modbus master: an RTU client on the
// tool's end of the pty pair, and register reads that keep libmodbus' errno.
#pragma once

#include <QList>
#include <QString>

#include <modbus.h>

#include <memory>

struct ModbusCloser
{
    void operator()(modbus_t *ctx) const
    {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};
using ModbusClient = std::unique_ptr<modbus_t, ModbusCloser>;

// 8N1 at `baud`; null (with a warning) when the port cannot be opened.
ModbusClient connectModbus(const QString &device, int slave, int timeoutMs, int baud = 9600);

struct ReadResult
{
    bool ok = false;
    int error = 0;
    QList<quint16> values;
};

ReadResult readRegisters(modbus_t *ctx, int first, int count);
