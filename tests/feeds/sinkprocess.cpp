// An output in a process of its own, for what a test can only see from outside:
//   mqtt PORT   connects to the broker, says "connected" on standard output, waits to be killed
//               (its last will);
//   influx      writes two polls as line protocol to standard output, then waits to be killed
//               (the lines must arrive while it runs, as Telegraf's execd input reads them).
#include "fieldfeeds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

namespace {

[[noreturn]] void waitToBeKilled()
{
    for (;;)
        QThread::sleep(60);
}

int mqtt(int port)
{
    fieldlog::MqttOutput settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.clientId = QStringLiteral("kt-sensor-killed");
    QString error;
    const auto sink = fieldfeeds::makeMqttSink(settings, &error);
    if (!sink) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QElapsedTimer waited;
    waited.start();
    while (!sink->problem().isEmpty()) {
        if (waited.elapsed() > 30000) {
            std::fprintf(stderr, "%s\n", qPrintable(sink->problem()));
            return 1;
        }
        QThread::msleep(20);
    }
    std::printf("connected\n");
    std::fflush(stdout);
    waitToBeKilled();
}

int influx()
{
    QString error;
    const auto sink = fieldfeeds::makeInfluxSink({}, &error);
    if (!sink) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    fieldlog::FieldReading reading;
    reading.sensor.bus = QStringLiteral("north");
    reading.sensor.address = 3;
    reading.timeNs = 1700000000000000000;
    reading.outcome = modbus::Outcome::Normal;
    reading.moisturePercent = 23.5;
    sink->write(reading);
    reading.timeNs += 1000000000;
    reading.outcome = modbus::Outcome::NoAnswer;
    reading.moisturePercent.reset();
    sink->write(reading);
    waitToBeKilled();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("mqtt"))
        return mqtt(arguments[2].toInt());
    if (arguments.size() == 2 && arguments[1] == QLatin1String("influx"))
        return influx();
    std::fprintf(stderr, "usage: %s mqtt PORT | influx\n", argv[0]);
    return 2;
}
