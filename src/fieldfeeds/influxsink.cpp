// InfluxDB line protocol to standard output (where Telegraf's execd input reads it) or to a file,
// each line flushed as it is written so that a reader never waits for a buffer to fill.
#include "fieldfeeds.h"
#include "influxline.h"

#include <QFile>
#include <cstdio>

namespace fieldfeeds {

namespace {

class InfluxSink : public fieldlog::ReadingSink
{
public:
    explicit InfluxSink(const QString &path)
    {
        if (!path.isEmpty())
            m_file.setFileName(path);
    }

    bool open(const QString &path, QString *error)
    {
        const bool opened = path.isEmpty()
                                ? m_file.open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
                                : m_file.open(QIODevice::WriteOnly | QIODevice::Append);
        if (!opened && error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, m_file.errorString());
        return opened;
    }

    void write(const fieldlog::FieldReading &reading) override
    {
        const QByteArray line = influxLine(reading);
        if (m_file.write(line) != line.size() || !m_file.flush())
            m_problem = QStringLiteral("cannot write %1: %2").arg(where(), m_file.errorString());
        else
            m_problem.clear();
    }

    void flush() override { m_file.flush(); }
    QString problem() const override { return m_problem; }

private:
    QString where() const
    {
        return m_file.fileName().isEmpty() ? QStringLiteral("standard output") : m_file.fileName();
    }

    QFile m_file;
    QString m_problem;
};

} // namespace

std::unique_ptr<fieldlog::ReadingSink> makeInfluxSink(const fieldlog::InfluxOutput &settings, QString *error)
{
    auto sink = std::make_unique<InfluxSink>(settings.path);
    if (!sink->open(settings.path, error))
        return nullptr;
    return sink;
}

} // namespace fieldfeeds
