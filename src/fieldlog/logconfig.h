// The field logger's configuration file: its buses, the sensors on each and the outputs, read from
// TOML and checked whole before anything is sent. A fault is reported with the file, the line and
// what is wrong, so that a technician can go straight to it.
#pragma once

#include "busschedule.h"
#include "fieldreading.h"
#include "outputsettings.h"

#include <QList>
#include <QString>
#include <optional>

namespace fieldlog {

struct SensorConfig
{
    int address = 1;
    QString name;
    QList<QPair<QString, QString>> tags;
};

struct BusConfig
{
    QString name; // "bus1", "bus2"... by position when the file gives none
    QString port; // the device path or network address, COMn already mapped
    int timeoutMs = 1000;
    int retries = 0;
    // The rate, the pause, the interval and the longest backoff, as the bus's schedule takes them;
    // the first backoff is not the file's to set.
    ScheduleSettings schedule;
    QList<SensorConfig> sensors;

    SensorId sensorId(const SensorConfig &sensor) const
    {
        return {name, sensor.address, sensor.name, sensor.tags};
    }
};

struct LogConfig
{
    QList<BusConfig> buses;
    OutputSettings outputs;
};

struct ConfigError
{
    QString file;
    int line = 0; // 0 when the fault is not on one line (the file cannot be read)
    QString message;

    // "site.toml:12: address 7 is given twice on bus 'north'"
    QString text() const;
};

// The ranges a value must lie in, for the checks and for the words of the help and the manual.
namespace limits {
constexpr int MinBaud = 50, MaxBaud = 4000000;
constexpr int MinTimeoutMs = 20, MaxTimeoutMs = 60000;
constexpr int MaxPauseMs = 60000;
constexpr int MaxIntervalMs = 86400000;
constexpr int MaxRetries = 100;
constexpr int MinBackoffMaxMs = 1000, MaxBackoffMaxMs = 86400000;
constexpr int MinAddress = 1, MaxAddress = 247;
// What a file may hold: it is read whole before anything is checked, and a name goes into every
// row, topic and label.
constexpr qint64 MaxFileBytes = 1024 * 1024;
constexpr int MaxNameLength = 64; // a bus's or sensor's name, a tag's name
constexpr int MaxTagValueLength = 128;
} // namespace limits

// homeDir is where ports/comN maps COMn to a device, as for the window and the other commands.
// Only a regular file of at most limits::MaxFileBytes is read; a FIFO, a folder or a device is
// refused without waiting on it.
std::optional<LogConfig> readLogConfig(const QString &path, const QString &homeDir, ConfigError *error);
// The same from text already read; file names the source in messages and anchors relative paths
// (password_file) to its folder.
std::optional<LogConfig> parseLogConfig(const QByteArray &text, const QString &file, const QString &homeDir,
                                        ConfigError *error);

// "1-12,15" as addresses in the order given; nothing when the text is not such a list or an address
// lies outside 1-247 or comes twice. Shared by the command line and the file's checks.
std::optional<QList<int>> parseAddressList(const QString &text);

} // namespace fieldlog
