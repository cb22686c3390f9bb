/*
 * Moves rows through two queues: addTransaction() and append() both end in enqueue(), which fills
 * m_pending and arms a single-shot timer, and flush() carries the batch into m_rows. The table
 * methods, copying and saving read m_rows alone, so rows still waiting are absent until flush()
 * has run. Texts are built from an entry by row(), and shownRow() caches the result under
 * m_dropped plus the index. The filter at the end reads the problem flag through ProblemRole,
 * which needs no text.
 */
#include "trafficlogmodel.h"

#include "csvlogfile.h"
#include "csvrows.h"
#include "traffictexts.h"

#include <QColor>

using Column = traffictexts::Column;

namespace {
// Holds only while Duration is the last enumerator of Column: 5 + 1 = 6 columns.
constexpr int ColumnCount = int(Column::Duration) + 1;
}

// A capacity below 1 becomes 1; with 0, flush() would trim its batch to nothing and then announce
// an empty insertion.
TrafficLogModel::TrafficLogModel(QObject *parent, int capacity)
    : QAbstractTableModel(parent), m_capacity(qMax(1, capacity))
{
    m_batch.setSingleShot(true);
    connect(&m_batch, &QTimer::timeout, this, &TrafficLogModel::flush);
}

int TrafficLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TrafficLogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString TrafficLogModel::cellText(const TrafficRow &row, int column) const
{
    switch (Column(column)) {
    case Column::Time:
        return trafficrowtext::timeOfDay(row.time);
    case Column::Direction:
        return trafficrowtext::direction(row.direction);
    case Column::Bytes:
        return trafficrowtext::hex(row.bytes);
    case Column::Result:
        return row.result;
    case Column::Description:
        return row.description;
    case Column::Duration:
        return trafficrowtext::responseMs(row.responseMs);
    }
    return QString();
}

// The index is not checked, so it must lie in 0..rowCount() - 1. The row is built anew on each
// call, past the cache.
TrafficRow TrafficLogModel::row(int index) const
{
    const Entry &entry = m_rows[size_t(index)];
    return entry.given ? *entry.given : trafficRow(*entry.transaction, entry.part);
}

// The cache owns the returned row and may delete it at a later insertion, so use the reference at
// once and don't keep it.
const TrafficRow &TrafficLogModel::shownRow(int index) const
{
    // With 40 rows dropped, index 3 is number 43; after two more drop, the same row is at index 1
    // and 42 + 1 is still 43.
    const qint64 number = m_dropped + index;
    if (const TrafficRow *formatted = m_formatted.object(number))
        return *formatted;
    auto *formatted = new TrafficRow(row(index));
    m_formatted.insert(number, formatted);
    return *formatted;
}

QVariant TrafficLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return QVariant();
    // Taken from the entry, so that colouring and filtering don't format the row.
    const bool problem = m_rows[size_t(index.row())].problem;
    switch (role) {
    case Qt::DisplayRole:
        return cellText(shownRow(index.row()), index.column());
    case Qt::ToolTipRole: {
        const QString &hint = shownRow(index.row()).hint;
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    case Qt::ForegroundRole:
        return problem ? QVariant(QColor(Qt::darkRed)) : QVariant();
    case Qt::TextAlignmentRole:
        return Column(index.column()) == Column::Duration ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                          : QVariant();
    case ProblemRole:
        return problem;
    case HintRole:
        return shownRow(index.row()).hint;
    default:
        return QVariant();
    }
}

QVariant TrafficLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return traffictexts::columnTitle(Column(section));
}

void TrafficLogModel::addTransaction(const Transaction &transaction)
{
    // All rows of the transaction share this one copy, which is freed when the last of them leaves
    // the log.
    const auto shared = std::make_shared<const Transaction>(transaction);
    const int count = trafficRowCount(transaction);
    const bool problem = transaction.isProblem();
    for (int part = 0; part < count; ++part)
        enqueue({shared, nullptr, part, problem});
}

void TrafficLogModel::append(const QList<TrafficRow> &rows)
{
    for (const TrafficRow &row : rows)
        enqueue({nullptr, std::make_shared<const TrafficRow>(row), 0, row.problem});
}

void TrafficLogModel::enqueue(Entry entry)
{
    // Only the first waiting row starts the timer; restarting it for each row would let a steady
    // stream put off the insertion without end. With an interval of 100 ms and the last insertion
    // 30 ms ago it waits 70 ms; after 250 ms it waits 0.
    if (m_pending.empty()) {
        const qint64 since = m_sinceBatch.isValid() ? m_sinceBatch.elapsed() : m_batchInterval;
        m_batch.start(int(qMax<qint64>(0, m_batchInterval - since)));
    }
    m_pending.push_back(std::move(entry));
}

void TrafficLogModel::flush()
{
    m_batch.stop();
    if (m_pending.empty())
        return;
    const qint64 droppedBefore = m_dropped;
    // A batch larger than the whole log keeps only its newest rows; those never reach the view.
    if (m_pending.size() > size_t(m_capacity)) {
        const size_t excess = m_pending.size() - size_t(m_capacity);
        m_pending.erase(m_pending.begin(), m_pending.begin() + qint64(excess));
        m_dropped += qint64(excess);
    }
    // With capacity 10, 10 rows held and 25 waiting, the trim above drops 15, and overflow is 10 +
    // 10 - 10 = 10: all the old rows go, and m_dropped grows by 25.
    const size_t overflow = m_rows.size() + m_pending.size() > size_t(m_capacity)
                                ? m_rows.size() + m_pending.size() - size_t(m_capacity)
                                : 0;
    if (overflow > 0) {
        beginRemoveRows(QModelIndex(), 0, int(overflow) - 1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + qint64(overflow));
        m_dropped += qint64(overflow);
        endRemoveRows();
    }
    m_sinceBatch.start();
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(m_pending.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(m_pending.begin()),
                  std::make_move_iterator(m_pending.end()));
    m_pending.clear();
    endInsertRows();
    if (m_dropped != droppedBefore)
        emit droppedCountChanged(m_dropped);
}

void TrafficLogModel::clear()
{
    m_batch.stop();
    beginResetModel();
    m_rows.clear();
    m_pending.clear();
    // Numbering restarts at 0, so cached rows left here would be shown in place of new ones with
    // the same numbers.
    m_formatted.clear();
    m_dropped = 0;
    endResetModel();
    emit droppedCountChanged(0);
}

void TrafficLogModel::retranslate()
{
    // Must come before dataChanged(), on which views read the texts again. Rows given whole to
    // append() keep the result, hint and description they came with.
    m_formatted.clear();
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

QString TrafficLogModel::rowsAsText(const QList<int> &rows) const
{
    QStringList lines;
    for (const int index : rows) {
        if (index < 0 || index >= rowCount())
            continue;
        // Uses row(), not shownRow(), so that copying a long selection doesn't push the visible
        // rows out of the cache.
        const TrafficRow shown = row(index);
        QStringList cells;
        for (int column = 0; column < ColumnCount; ++column)
            cells << cellText(shown, column);
        lines << cells.join(u'\t');
    }
    return lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
}

bool TrafficLogModel::saveCsv(const QString &path, QString *reason) const
{
    CsvLogFile file;
    QString failure;
    connect(&file, &CsvLogFile::failed, &file,
            [&failure](const QString &, const QString &why) { failure = why; });
    bool ok = file.open(path, csvrows::trafficHeader());
    // Testing ok first ends the loop at the first row that fails.
    for (size_t i = 0; ok && i < m_rows.size(); ++i)
        ok = file.appendRow(csvrows::trafficFields(row(int(i))));
    file.close();
    if (!ok && reason)
        *reason = failure;
    return ok;
}

void ProblemsOnlyFilter::setProblemsOnly(bool on)
{
    if (on == m_problemsOnly)
        return;
    m_problemsOnly = on;
    invalidateRowsFilter();
}

bool ProblemsOnlyFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!m_problemsOnly)
        return true;
    // Column 0 serves for the whole row, since ProblemRole gives the same value in each column.
    return sourceModel()->index(sourceRow, 0, sourceParent).data(TrafficLogModel::ProblemRole).toBool();
}
