// InfluxDB line protocol to standard output (where Telegraf's execd input reads it) or to a file,
// each line written whole as it comes so that a reader never waits for a buffer to fill and a full
// disk or a crash never joins two lines.
#include "fieldfeeds.h"
#include "influxline.h"

#include "rowfile.h"

#include <cerrno>
#include <unistd.h>

namespace fieldfeeds {

namespace {

class InfluxSink : public fieldlog::ReadingSink
{
public:
    explicit InfluxSink(const QString &path)
        : m_loss(path.isEmpty() ? QStringLiteral("standard output") : path)
    {
    }

    bool open(const QString &path, QString *error)
    {
        QString why;
        if (path.isEmpty() || m_file.open(path, &why))
            return true;
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, why);
        return false;
    }

    void write(const fieldlog::FieldReading &reading) override
    {
        const QByteArray line = influxLine(reading);
        const bool written = m_file.isOpen() ? m_file.append(line) : fieldlog::writeAllTo(STDOUT_FILENO, line);
        if (written)
            m_loss.written();
        else
            m_loss.lost(reading.timeNs, m_file.isOpen() ? m_file.error() : errno);
    }

    QString problem() const override { return m_loss.problem(); }

private:
    fieldlog::RowFile m_file; // standard output while it is not open
    fieldlog::RowLoss m_loss;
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
