/*
 * Turns the listener's per-address tallies into a table of text for a view. show() copies the
 * whole map into m_rows, in the ascending key order of std::map, and tells the view either that
 * the model was reset or that its cells changed. The view then asks data(), which hands each
 * display request to cell(), where one tally and one column become a string. The Column enum ties
 * it together: its order is the column order, and its last value, Count, gives the number of
 * columns, so headerData() and cell() each need a case for a new column.
 */
#include "listentallymodel.h"

#include "listentexts.h"
#include "traffictexts.h"

namespace {

using modbus::Outcome;
using Column = ListenTallyModel::Column;

// Outcome serves as the array index, so the enum's numbering has to match the order of the
// outcomes array.
quint64 countOf(const fieldlog::SensorTally &counts, Outcome outcome)
{
    return counts.outcomes[std::size_t(outcome)];
}

// A missing time becomes a dash, not an empty text, so that the three places of the response cell
// stay readable: "12.3 / 11.8 / -".
QString milliseconds(const std::optional<double> &ms)
{
    return ms ? QString::number(*ms, 'f', 1) : QStringLiteral("-");
}

// No reading yet gives an empty cell, which keeps it apart from a measured 0.00.
QString value(const std::optional<double> &number)
{
    return number ? QString::number(*number, 'f', 2) : QString();
}

} // namespace

int ListenTallyModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a cell is being asked for children; a flat table answers 0 there, as Qt
    // expects of table models.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ListenTallyModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(Column::Count);
}

QVariant ListenTallyModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against m_rows because it is used as a list index below.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole)
        return cell(m_rows[index.row()], Column(index.column()));
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ListenTallyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    using traffictexts::Counter;
    // Sections are numbered as Column is, so the cast needs no lookup table.
    switch (Column(section)) {
    case Column::Address:
        return listentexts::addressColumn();
    case Column::Requests:
        return listentexts::requestsColumn();
    case Column::Answers:
        return listentexts::answersColumn();
    case Column::Normal:
        return traffictexts::counterName(Counter::Normal);
    case Column::NoAnswer:
        return traffictexts::counterName(Counter::NoAnswer);
    case Column::CrcError:
        return traffictexts::counterName(Counter::CrcError);
    case Column::Exception:
        return traffictexts::counterName(Counter::Exception);
    case Column::Late:
        return traffictexts::outcomeName(Outcome::Late);
    case Column::Other:
        return traffictexts::counterName(Counter::Other);
    case Column::Response:
        return listentexts::responseColumn();
    case Column::Moisture:
        return listentexts::moistureColumn();
    case Column::Temperature:
        return listentexts::temperatureColumn();
    case Column::Count:
        break;
    }
    return {};
}

QString ListenTallyModel::cell(const listening::AddressTally &tally, Column column) const
{
    const fieldlog::SensorTally &counts = tally.counts;
    switch (column) {
    case Column::Address:
        return QString::number(counts.sensor.address);
    case Column::Requests:
        return QString::number(counts.requests);
    case Column::Answers:
        return QString::number(tally.answers);
    case Column::Normal:
        // An echo counts as normal here: 40 normal and 2 echoed outcomes show as 42.
        return QString::number(countOf(counts, Outcome::Normal) + countOf(counts, Outcome::Echo));
    case Column::NoAnswer:
        return QString::number(countOf(counts, Outcome::NoAnswer));
    case Column::CrcError:
        return QString::number(countOf(counts, Outcome::WrongCrc));
    case Column::Exception:
        return QString::number(countOf(counts, Outcome::Exception));
    case Column::Late:
        return QString::number(countOf(counts, Outcome::Late));
    case Column::Other:
        // The four outcomes without a column of their own are added up: 1 incomplete, 0 wrong
        // address, 2 wrong function and 3 stray give 6.
        return QString::number(countOf(counts, Outcome::Incomplete) + countOf(counts, Outcome::WrongAddress) +
                               countOf(counts, Outcome::WrongFunction) + countOf(counts, Outcome::StrayBytes));
    case Column::Response:
        // Last, mean and maximum, in the order the column's heading names them.
        return milliseconds(counts.lastResponseMs) + QStringLiteral(" / ") + milliseconds(counts.meanResponseMs()) +
               QStringLiteral(" / ") + milliseconds(counts.maxResponseMs);
    case Column::Moisture:
        return value(counts.lastMoisturePercent);
    case Column::Temperature:
        return value(counts.lastTemperatureC);
    case Column::Count:
        break;
    }
    return QString();
}

void ListenTallyModel::show(const std::map<int, listening::AddressTally> &tallies)
{
    // A new address is a new row; otherwise the cells change in place, so that a selection stays.
    if (int(tallies.size()) != m_rows.size()) {
        // The reset makes the view read the row count again. An empty map passes through here too
        // when rows are shown, which is how a new start clears the table.
        beginResetModel();
        m_rows.clear();
        for (const auto &[address, tally] : tallies)
            m_rows << tally;
        endResetModel();
        return;
    }
    int row = 0;
    // The sizes are equal at this point, so row stays within m_rows.
    for (const auto &[address, tally] : tallies)
        m_rows[row++] = tally;
    // With no rows the last index would be row -1, so nothing is announced.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, int(Column::Count) - 1));
}

void ListenTallyModel::retranslate()
{
    // headerData() fetches its texts at each call, so announcing the change is enough; the cells
    // hold numbers and signs that need no translation.
    emit headerDataChanged(Qt::Horizontal, 0, int(Column::Count) - 1);
}
