// The Prometheus textfile: after every sweep of any bus the whole file is written anew beside the
// old one and renamed over it, so node_exporter never reads half a file. The sink keeps the last
// tallies of each bus and whether each sensor answers, so one file covers them all.
#include "fieldfeeds.h"
#include "prometheustext.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace fieldfeeds {

namespace {

class PrometheusSink : public fieldlog::ReadingSink
{
public:
    explicit PrometheusSink(const QString &path) : m_path(path) {}

    void write(const fieldlog::FieldReading &reading) override { m_liveness.polled(reading); }

    void sweepDone(const QString &bus, const QList<fieldlog::SensorTally> &tallies) override
    {
        m_liveness.sweepDone(bus, tallies);
        m_tallyByBus.insert(bus, tallies);
        writeFile();
    }

    void flush() override
    {
        if (!m_problem.isEmpty())
            writeFile();
    }

    QString problem() const override { return m_problem; }

    // QSaveFile writes a temporary file in the same folder and renames it over the old one on
    // commit(); its temporary name does not end in .prom, so the collector never picks it up.
    bool writeFile()
    {
        QSaveFile file(m_path);
        if (!file.open(QIODevice::WriteOnly)) {
            m_problem = QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
            return false;
        }
        QMap<QString, QList<SensorExposition>> byBus;
        for (auto bus = m_tallyByBus.cbegin(); bus != m_tallyByBus.cend(); ++bus)
            for (const fieldlog::SensorTally &tally : bus.value())
                byBus[bus.key()].append({tally, m_liveness.of(tally.sensor)});
        file.write(prometheusText(byBus));
        if (!file.commit()) {
            m_problem = QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
            return false;
        }
        m_problem.clear();
        return true;
    }

private:
    QString m_path;
    QMap<QString, QList<fieldlog::SensorTally>> m_tallyByBus;
    LivenessBook m_liveness;
    QString m_problem;
};

} // namespace

std::unique_ptr<fieldlog::ReadingSink> makePrometheusSink(const fieldlog::PrometheusOutput &settings,
                                                          QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (settings.path.isEmpty())
        return fail(QStringLiteral("the Prometheus output needs the path of its .prom file"));
    if (!settings.path.endsWith(QLatin1String(".prom")))
        return fail(QStringLiteral("%1: node_exporter's textfile collector reads only files ending in .prom")
                        .arg(settings.path));
    if (!QFileInfo(settings.path).absoluteDir().exists())
        return fail(QStringLiteral("%1: no such folder").arg(QFileInfo(settings.path).absolutePath()));
    auto sink = std::make_unique<PrometheusSink>(settings.path);
    // An empty file at once tells whether the folder is writable, before the first sweep.
    if (!sink->writeFile())
        return fail(sink->problem());
    return sink;
}

} // namespace fieldfeeds
