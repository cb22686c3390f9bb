// Any text as the logger's configuration file: nothing crashes, and the reader gives either a
// configuration whose every bus has a port, a baud rate in range and sensors at addresses 1 to
// 247, or an error on a line of the text with words. Large texts (up to 64 KiB) are read in
// bounded time: libFuzzer's timeout stops a run that is not.
#include "fuzzcheck.h"
#include "logconfig.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The home ports/comN is looked in: empty, so that COMn maps to its default.
    static QTemporaryDir home;
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString file = QDir(home.path()).filePath(QStringLiteral("site.toml"));

    fieldlog::ConfigError error;
    const std::optional<fieldlog::LogConfig> config =
        fieldlog::parseLogConfig(text, file, home.path(), &error);
    if (!config) {
        FUZZ_CHECK(!error.message.isEmpty());
        FUZZ_CHECK(error.line >= 1 && error.line <= text.count('\n') + 1);
        FUZZ_CHECK(error.text().startsWith(file + QLatin1Char(':') + QString::number(error.line) +
                                           QLatin1Char(':')));
        return 0;
    }
    FUZZ_CHECK(!config->buses.isEmpty());
    for (const fieldlog::BusConfig &bus : config->buses) {
        FUZZ_CHECK(!bus.port.isEmpty() && !bus.name.isEmpty());
        FUZZ_CHECK(bus.schedule.baud >= fieldlog::limits::MinBaud && bus.schedule.baud <= fieldlog::limits::MaxBaud);
        FUZZ_CHECK(!bus.sensors.isEmpty());
        for (const fieldlog::SensorConfig &sensor : bus.sensors)
            FUZZ_CHECK(sensor.address >= fieldlog::limits::MinAddress &&
                       sensor.address <= fieldlog::limits::MaxAddress);
    }
    return 0;
}
