/*
 * Keeps one row of figures per polled address and serves it to a table view as text, colour,
 * alignment and tooltip. setAddresses lays out fresh rows; add and setBackingOff then find their
 * row by address, change it and emit dataChanged, so that views ask data again. Texts are composed
 * at each request and not stored, which is why retranslate only has to announce a change. Names
 * live apart from the rows, keyed by address, and so outlast setAddresses. A reading whose address
 * has no row is dropped, so the rows must be laid out before polling starts.
 */
#include "busoverviewmodel.h"

#include "busoverviewtexts.h"
#include "soilreading.h"
#include "traffictexts.h"

#include <QColor>
#include <cmath>

namespace {

// Rounds to whole hundredths, halves away from zero, before the shared formatter writes them:
// 23.456 gives 2345.6 and goes on as 2346. A missing value leaves the cell empty, so it can't be
// taken for a measured zero.
QString valueText(const std::optional<double> &value)
{
    // As the window's value boxes write them.
    return value ? SoilReading::text(qint32(std::lround(*value * 100))) : QString();
}

// The outcome's enum value is also its index in the tally, so the loop relies on the outcomes
// being numbered from 0 to OutcomeCount - 1.
quint64 withValues(const fieldlog::SensorTally &tally)
{
    quint64 count = 0;
    for (int i = 0; i < fieldlog::OutcomeCount; ++i)
        if (modbus::isSoundAnswer(modbus::Outcome(i)))
            count += tally.outcomes[std::size_t(i)];
    return count;
}

} // namespace

BusOverviewModel::BusOverviewModel(QObject *parent) : QAbstractTableModel(parent) {}

void BusOverviewModel::setAddresses(const QList<int> &addresses)
{
    // Views drop the indexes they hold on a reset, so the old rows have to go and the new ones
    // come between these two calls.
    beginResetModel();
    m_rows.clear();
    for (const int address : addresses) {
        Row row;
        row.tally.sensor.address = address;
        m_rows << row;
    }
    endResetModel();
}

// Takes the first match, or -1 if there is none. Were an address listed twice, only its first row
// would get figures.
int BusOverviewModel::rowOf(int address) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].tally.sensor.address == address)
            return i;
    return -1;
}

void BusOverviewModel::add(const fieldlog::FieldReading &reading)
{
    const int i = rowOf(reading.sensor.address);
    if (i < 0)
        return;
    Row &row = m_rows[i];
    row.tally.add(reading);
    row.last = reading.outcome;
    row.exceptionCode = reading.exceptionCode;
    // One reading can change values, outcome, counts, hint and colour together, so the whole row
    // is announced.
    emit dataChanged(index(i, 0), index(i, ColumnCount - 1));
}

void BusOverviewModel::setBackingOff(int address, bool backingOff)
{
    const int i = rowOf(address);
    if (i < 0)
        return;
    // The flag shows only while the last outcome is a failure, because hint tests that first.
    m_rows[i].tally.backingOff = backingOff;
    emit dataChanged(index(i, HintColumn), index(i, HintColumn));
}

void BusOverviewModel::retranslate()
{
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    // Without rows the last row would be -1 and its index invalid.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
}

int BusOverviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BusOverviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// A row not yet polled has no outcome and is not failing. hint relies on this test before it
// dereferences last.
bool BusOverviewModel::failing(const Row &row) const
{
    return row.last && !modbus::isSoundAnswer(*row.last);
}

QString BusOverviewModel::hint(const Row &row) const
{
    if (!failing(row))
        return QString();
    const QString text = traffictexts::outcomeHint(*row.last, row.exceptionCode);
    return row.tally.backingOff ? text + QLatin1Char(' ') + busoverviewtexts::backingOff() : text;
}

QString BusOverviewModel::displayText(const Row &row, int column) const
{
    const fieldlog::SensorTally &tally = row.tally;
    switch (column) {
    case AddressColumn:
        return QString::number(tally.sensor.address);
    case NameColumn:
        // Read from the session's names, so an address polled again after a new start shows the
        // name it was given before; an unnamed one gives an empty text.
        return m_names.value(tally.sensor.address);
    case MoistureColumn:
        return valueText(tally.lastMoisturePercent);
    case TemperatureColumn:
        return valueText(tally.lastTemperatureC);
    case OutcomeColumn:
        return row.last ? traffictexts::outcomeName(*row.last, row.exceptionCode) : QString();
    case ResponseColumn:
        return tally.lastResponseMs ? QString::number(*tally.lastResponseMs, 'f', 1) : QString();
    case RequestsColumn:
        return QString::number(tally.requests);
    case FailuresColumn:
        // Whatever is not a sound answer counts as a failure: 10 requests with 7 sound answers
        // show 3. Both figures are unsigned, so the sound ones must never exceed the requests.
        return QString::number(tally.requests - withValues(tally));
    case HintColumn:
        return hint(row);
    }
    return QString();
}

QVariant BusOverviewModel::data(const QModelIndex &index, int role) const
{
    // Guards against a row past the end, such as row 11 after a reset has left three rows.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    // An editor opened on a name starts from the text on display.
    case Qt::DisplayRole:
    case Qt::EditRole:
        return displayText(row, index.column());
    case Qt::ToolTipRole:
        // A failing sensor's hint wherever the pointer rests on its row; the column may be too
        // narrow for all of it.
        if (failing(row))
            return hint(row);
        return {};
    case Qt::ForegroundRole:
        if (failing(row))
            return QColor(Qt::darkRed);
        return {};
    case Qt::TextAlignmentRole:
        // Words stand left; numbers stand right, so that their digits line up.
        if (index.column() == NameColumn || index.column() == OutcomeColumn || index.column() == HintColumn)
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant BusOverviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case AddressColumn:
        return busoverviewtexts::addressColumn();
    case NameColumn:
        return busoverviewtexts::nameColumn();
    case MoistureColumn:
        return busoverviewtexts::moistureColumn();
    case TemperatureColumn:
        return busoverviewtexts::temperatureColumn();
    case OutcomeColumn:
        return busoverviewtexts::outcomeColumn();
    case ResponseColumn:
        return busoverviewtexts::responseColumn();
    case RequestsColumn:
        return busoverviewtexts::requestsColumn();
    case FailuresColumn:
        return busoverviewtexts::failuresColumn();
    case HintColumn:
        return busoverviewtexts::hintColumn();
    }
    return {};
}

Qt::ItemFlags BusOverviewModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // The name is the one column an editor opens on; setData refuses the others as well.
    if (index.isValid() && index.column() == NameColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool BusOverviewModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != NameColumn ||
        index.row() >= m_rows.size())
        return false;
    const QString name = value.toString().trimmed();
    const int address = m_rows[index.row()].tally.sensor.address;
    // Blanks alone count as no name and remove the entry, so clearing the cell takes a name back.
    if (name.isEmpty())
        m_names.remove(address);
    else
        m_names.insert(address, name);
    m_rows[index.row()].tally.sensor.name = name;
    emit dataChanged(index, index);
    return true;
}
