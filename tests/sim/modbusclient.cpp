/*
 * Opens a libmodbus RTU connection and reads registers, handing failures back as a null client or
 * an errno value.
 */
#include "modbusclient.h"

#include <QtGlobal>

#include <cerrno>
#include <vector>

ModbusClient connectModbus(const QString &device, int slave, int timeoutMs, int baud)
{
    const QByteArray path = device.toLocal8Bit();
    modbus_t *ctx = modbus_new_rtu(path.constData(), baud, 'N', 8, 1);
    if (!ctx)
        return nullptr;
    if (modbus_connect(ctx) != 0) {
        qWarning("modbus_connect(%s): %s", path.constData(), modbus_strerror(errno));
        modbus_free(ctx);
        return nullptr;
    }
    modbus_set_slave(ctx, slave);
    // libmodbus takes seconds and microseconds separately: 1500 ms becomes 1 and 500000.
    modbus_set_response_timeout(ctx, static_cast<uint32_t>(timeoutMs / 1000),
                                static_cast<uint32_t>((timeoutMs % 1000) * 1000));
    return ModbusClient(ctx);
}

ReadResult readRegisters(modbus_t *ctx, int first, int count)
{
    ReadResult result;
    std::vector<uint16_t> buffer(static_cast<size_t>(count));
    const int rc = modbus_read_registers(ctx, first, count, buffer.data());
    // errno is copied at once, before another call can overwrite it, and the values stay empty on
    // failure.
    if (rc != count) {
        result.error = errno;
        return result;
    }
    result.ok = true;
    result.values = QList<quint16>(buffer.begin(), buffer.end());
    return result;
}
