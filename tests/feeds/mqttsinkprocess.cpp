// An MQTT output in a process of its own, for the test that kills it: started with the broker's
// port, it connects, says "connected" on standard output, and then waits to be killed.
#include "fieldfeeds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    fieldlog::MqttOutput settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = QString::fromLocal8Bit(argv[1]).toInt();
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
    for (;;)
        QThread::sleep(60);
}
