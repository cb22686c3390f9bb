// kt-sensor log: the field logger. Each bus polls in a thread of its own; this, the main thread,
// takes their results from one queue, keeps each sensor's tally, feeds the outputs, and answers the
// signals: stop, read the configuration again, write a summary.
#include "buspoller.h"
#include "logoutputs.h"
#include "session.h"
#include "stopsignal.h"
#include "tallytext.h"

#include "apphome.h"
#include "logconfig.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <thread>
#include <unistd.h>

namespace cli {
namespace {

using fieldlog::LogConfig;
using fieldlog::SensorTally;

// How often -v writes the summary.
constexpr qint64 SummaryEveryMs = 5 * 60 * 1000;
// How often the main loop takes the buses' results and looks at the signals.
constexpr std::chrono::milliseconds LookEvery(100);

// Without --config the options make the one bus.
LogConfig configFromOptions(const Invocation &run)
{
    fieldlog::BusConfig bus;
    bus.name = QStringLiteral("bus1");
    bus.port = run.port;
    bus.schedule.baud = run.baud;
    bus.timeoutMs = run.timeoutMs;
    bus.retries = run.retries;
    bus.schedule.intervalMs = run.intervalMs;
    for (const int address : run.logAddresses)
        bus.sensors.append({address, {}, {}});
    return {{bus}, {}};
}

// A file that names no output writes its rows where --format and --output say, as the options do.
fieldlog::OutputSettings outputsFor(const LogConfig &config, const Invocation &run)
{
    fieldlog::OutputSettings outputs = config.outputs;
    if (outputs.csv || outputs.jsonLines || outputs.influx || outputs.prometheus || outputs.mqtt)
        return outputs;
    const fieldlog::RowOutput rows{
        run.format == Format::Json ? fieldlog::RowFormat::JsonLines : fieldlog::RowFormat::Csv, run.output};
    (rows.format == fieldlog::RowFormat::Csv ? outputs.csv : outputs.jsonLines) = rows;
    return outputs;
}

QString summaryLine(const SensorTally &tally)
{
    const QString counts = outcomeCounts(tally);
    // Put together piece by piece: a name may hold a % that arg() would take for a place holder.
    const fieldlog::SensorId &id = tally.sensor;
    QString line =
        QStringLiteral("summary: bus ") + id.bus + QStringLiteral(" sensor ") + QString::number(id.address);
    if (!id.name.isEmpty())
        line += QStringLiteral(" (") + id.name + u')';
    line += QStringLiteral(": ") + QString::number(tally.requests) + QStringLiteral(" polls");
    if (!counts.isEmpty())
        line += QStringLiteral(" (") + counts + u')';
    line += tallyFigures(tally);
    if (tally.backingOff)
        line += QStringLiteral(", left alone for now");
    return line;
}

class FieldLogger
{
public:
    FieldLogger(const Invocation &run, LogConfig config, Sinks sinks)
        : m_run(run), m_config(std::move(config)), m_sinks(std::move(sinks))
    {
        keepTallies();
    }

    ExitStatus exec()
    {
        startBuses();
        QElapsedTimer sinceSummary;
        sinceSummary.start();
        while (!stopsignal::requested()) {
            std::this_thread::sleep_for(LookEvery);
            handle(m_queue.takeAll());
            if (stopsignal::takeReload())
                reload();
            if (stopsignal::takeSummary() || (m_run.verbose && sinceSummary.elapsed() >= SummaryEveryMs)) {
                writeSummary();
                sinceSummary.restart();
            }
        }
        stopBuses();
        for (const auto &sink : m_sinks)
            sink->flush();
        Session::message(QStringLiteral("stopped"));
        return ExitStatus::Ok;
    }

private:
    void startBuses()
    {
        for (const fieldlog::BusConfig &bus : m_config.buses)
            m_buses.push_back(std::make_unique<BusPoller>(bus, m_queue));
        for (const auto &bus : m_buses)
            bus->start();
    }

    // Every poll in flight finishes or times out, and its row is written.
    void stopBuses()
    {
        for (const auto &bus : m_buses)
            bus->stop();
        for (const auto &bus : m_buses)
            bus->wait();
        m_buses.clear();
        handle(m_queue.takeAll());
    }

    // A tally per sensor of the configuration in force; one that stays across a reload keeps its counts.
    void keepTallies()
    {
        std::map<std::pair<QString, int>, SensorTally> tallies;
        for (const fieldlog::BusConfig &bus : m_config.buses) {
            for (const fieldlog::SensorConfig &sensor : bus.sensors) {
                SensorTally tally = m_tallies.count({bus.name, sensor.address})
                                        ? m_tallies[{bus.name, sensor.address}]
                                        : SensorTally{};
                tally.sensor = bus.sensorId(sensor);
                tallies[{bus.name, sensor.address}] = tally;
            }
        }
        m_tallies.swap(tallies);
    }

    QList<SensorTally> talliesOf(const QString &bus) const
    {
        QList<SensorTally> list;
        for (const fieldlog::BusConfig &config : m_config.buses)
            if (config.name == bus)
                for (const fieldlog::SensorConfig &sensor : config.sensors)
                    list << m_tallies.at({bus, sensor.address});
        return list;
    }

    void handle(const std::deque<LogEvent> &events)
    {
        for (const LogEvent &event : events) {
            switch (event.kind) {
            case LogEvent::Kind::Reading: {
                const auto key = std::make_pair(event.reading.sensor.bus, event.reading.sensor.address);
                if (m_tallies.count(key))
                    m_tallies[key].add(event.reading);
                for (const auto &sink : m_sinks) {
                    sink->write(event.reading);
                    noteProblem(*sink);
                }
                break;
            }
            case LogEvent::Kind::SweepDone: {
                const QList<SensorTally> tallies = talliesOf(event.bus);
                for (const auto &sink : m_sinks) {
                    sink->sweepDone(event.bus, tallies);
                    noteProblem(*sink);
                }
                break;
            }
            case LogEvent::Kind::BackingOff:
            case LogEvent::Kind::Returned:
                if (m_tallies.count({event.bus, event.address}))
                    m_tallies[{event.bus, event.address}].backingOff =
                        event.kind == LogEvent::Kind::BackingOff;
                Session::message(event.text);
                break;
            case LogEvent::Kind::Message:
                Session::message(event.text);
                break;
            }
        }
    }

    // An output's trouble is said when it starts and when it changes, not on every row.
    void noteProblem(const fieldlog::ReadingSink &sink)
    {
        const QString problem = sink.problem();
        QString &last = m_problems[&sink];
        if (problem != last && !problem.isEmpty())
            Session::message(problem);
        last = problem;
    }

    void writeSummary()
    {
        for (const auto &[key, tally] : m_tallies)
            Session::message(summaryLine(tally));
    }

    // The outputs in use opened anew (their files let go and made again at their paths), as a
    // rotation of the files asks with its reload; should that fail, the old ones go on.
    void reopenOutputs()
    {
        for (const auto &sink : m_sinks)
            sink->flush();
        QString why;
        Sinks sinks = makeSinks(outputsFor(m_config, m_run), &why);
        if (sinks.empty()) {
            Session::message(QStringLiteral("%1; going on with the outputs open").arg(why));
            return;
        }
        m_sinks = std::move(sinks);
        m_problems.clear();
    }

    // A sound file replaces the running configuration; a bad one, or outputs that cannot be opened,
    // leave it as it is (a bad one still has the outputs opened anew, for a rotation's reload).
    void reload()
    {
        if (m_run.config.isEmpty()) {
            Session::message(QStringLiteral("SIGHUP: there is no --config to read again"));
            return;
        }
        fieldlog::ConfigError error;
        auto config = fieldlog::readLogConfig(m_run.config, appHomeDir(), &error);
        if (!config) {
            Session::message(QStringLiteral("%1; going on with the configuration in use").arg(error.text()));
            reopenOutputs();
            return;
        }
        QString why;
        // The old outputs are flushed before the new ones open, so that what both name (a file, a
        // broker's client id) is never in use twice; should the new ones fail, the old go on.
        stopBuses();
        for (const auto &sink : m_sinks)
            sink->flush();
        Sinks sinks = makeSinks(outputsFor(*config, m_run), &why);
        if (sinks.empty()) {
            Session::message(QStringLiteral("%1; going on with the configuration in use").arg(why));
            startBuses();
            return;
        }
        m_sinks = std::move(sinks);
        m_problems.clear();
        m_config = std::move(*config);
        keepTallies();
        Session::message(QStringLiteral("read %1 again: %2 buses")
                             .arg(m_run.config, QString::number(m_config.buses.size())));
        startBuses();
    }

    Invocation m_run;
    LogConfig m_config;
    Sinks m_sinks;
    LogQueue m_queue;
    std::vector<std::unique_ptr<BusPoller>> m_buses;
    std::map<std::pair<QString, int>, SensorTally> m_tallies;
    QHash<const fieldlog::ReadingSink *, QString> m_problems;
};

} // namespace

namespace {

// Whether the logger could write path, without making it: the file itself, else its folder. Empty
// for standard output.
QString unwritable(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QByteArray file = QFile::encodeName(path);
    if (::access(file.constData(), F_OK) == 0)
        return ::access(file.constData(), W_OK) == 0 ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::access(folder.constData(), W_OK) == 0)
        return {};
    return QStringLiteral("its folder: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

QString unreadable(const QString &path)
{
    if (path.isEmpty() || ::access(QFile::encodeName(path).constData(), R_OK) == 0)
        return {};
    return QString::fromLocal8Bit(std::strerror(errno));
}

// --check: what the file's outputs would need, looked at without opening any of them (a broker is
// not connected to, a file not made); the file itself has been read and checked already.
ExitStatus checkOutputs(const QString &configPath, const fieldlog::OutputSettings &outputs)
{
    QStringList faults;
    const auto writable = [&](const char *table, const QString &path) {
        const QString why = unwritable(path);
        if (!why.isEmpty())
            faults << QStringLiteral("%1: cannot write %2: %3").arg(QLatin1String(table), path, why);
    };
    if (outputs.csv)
        writable("[output.csv]", outputs.csv->path);
    if (outputs.jsonLines)
        writable("[output.jsonl]", outputs.jsonLines->path);
    if (outputs.influx)
        writable("[output.influx]", outputs.influx->path);
    if (outputs.prometheus)
        writable("[output.prometheus]", outputs.prometheus->path);
    if (outputs.mqtt) {
        for (const QString &path : {outputs.mqtt->caFile, outputs.mqtt->certFile, outputs.mqtt->keyFile}) {
            const QString why = unreadable(path);
            if (!why.isEmpty())
                faults << QStringLiteral("[output.mqtt]: cannot read %1: %2").arg(path, why);
        }
    }
    for (const QString &fault : faults)
        Session::message(QStringLiteral("%1: %2").arg(configPath, fault));
    if (!faults.isEmpty())
        return ExitStatus::Usage;
    Session::message(QStringLiteral("%1: sound; nothing was opened or sent").arg(configPath));
    return ExitStatus::Ok;
}

} // namespace

ExitStatus runLog(const Invocation &run)
{
    // Before the file is read: a SIGHUP that comes early must not end the program.
    stopsignal::installReloadAndSummary();
    // A file past its size limit fails the write (EFBIG), said as any failed write is, instead of
    // ending the logger.
    std::signal(SIGXFSZ, SIG_IGN);
    LogConfig config;
    if (run.config.isEmpty()) {
        config = configFromOptions(run);
    } else {
        fieldlog::ConfigError error;
        auto read = fieldlog::readLogConfig(run.config, appHomeDir(), &error);
        if (!read) {
            Session::message(error.text());
            return ExitStatus::Usage;
        }
        config = std::move(*read);
    }
    if (run.check)
        return checkOutputs(run.config, outputsFor(config, run));
    QString error;
    Sinks sinks = makeSinks(outputsFor(config, run), &error);
    if (sinks.empty()) {
        Session::message(error);
        return ExitStatus::Usage;
    }
    return FieldLogger(run, std::move(config), std::move(sinks)).exec();
}

} // namespace cli
