/*
 * Turns each reading into one CSV or JSON Lines row by refilling a single record and handing it to
 * the writer. When a path is set, open() must succeed before the first write, because rows go to
 * standard output until a file is open. Each write's result updates the loss tally behind
 * problem().
 */
#include "rowsink.h"

namespace fieldlog {
namespace {

// Indexes into the record's fields: the order must match the list built in the constructor.
enum Column {
    TimeColumn,
    BusColumn,
    AddressColumn,
    NameColumn,
    MoistureColumn,
    TemperatureColumn,
    OutcomeColumn
};

// Two decimals, as the sensor counts in hundredths and kt-sensor read writes them.
QString centi(const std::optional<double> &value)
{
    // No value gives a null string: an empty CSV field, JSON null. 23.456 gives "23.46".
    return value ? QString::number(*value, 'f', 2) : QString();
}

} // namespace

RowSink::RowSink(const RowOutput &output)
    : m_output(output), m_writer(output.format == RowFormat::Csv ? Format::Csv : Format::Json),
      m_loss(output.path.isEmpty() ? QStringLiteral("standard output") : output.path)
{
    using Kind = Field::Kind;
    m_row.fields = {{QStringLiteral("time"), QString()},
                    {QStringLiteral("bus"), QString()},
                    {QStringLiteral("address"), QString(), Kind::Number},
                    {QStringLiteral("name"), QString()},
                    {QStringLiteral("moisture_percent"), QString(), Kind::Number},
                    {QStringLiteral("temperature_c"), QString(), Kind::Number},
                    {QStringLiteral("outcome"), QString()}};
}

bool RowSink::open(QString *error)
{
    return m_output.path.isEmpty() || m_writer.openFile(m_output.path, error);
}

void RowSink::write(const FieldReading &reading)
{
    m_row.fields[TimeColumn].value = rowTimeAt(reading.timeNs);
    m_row.fields[BusColumn].value = reading.sensor.bus;
    m_row.fields[AddressColumn].value = QString::number(reading.sensor.address);
    // A null text is JSON's null, an empty one "": a sensor without a name has none.
    m_row.fields[NameColumn].value = reading.sensor.name.isEmpty() ? QString() : reading.sensor.name;
    m_row.fields[MoistureColumn].value = centi(reading.moisturePercent);
    m_row.fields[TemperatureColumn].value = centi(reading.temperatureC);
    m_row.fields[OutcomeColumn].value = outcomeKey(reading.outcome);
    // A failed row is not retried. After three failures the next success reports 3 rows lost, and
    // the one after clears the message.
    if (m_writer.write(m_row))
        m_loss.written();
    else
        m_loss.lost(reading.timeNs, m_writer.error());
}

} // namespace fieldlog
