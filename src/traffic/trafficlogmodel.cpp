#include "trafficlogmodel.h"

#include "csvlogfile.h"
#include "csvrows.h"
#include "traffictexts.h"

#include <QColor>

using Column = traffictexts::Column;

namespace {
constexpr int ColumnCount = int(Column::Duration) + 1;
}

TrafficLogModel::TrafficLogModel(QObject *parent, int capacity)
    : QAbstractTableModel(parent), m_capacity(qMax(1, capacity))
{
    m_batchTimer.setSingleShot(true);
    m_batchTimer.setInterval(BatchIntervalMs);
    connect(&m_batchTimer, &QTimer::timeout, this, &TrafficLogModel::flush);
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

QVariant TrafficLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return QVariant();
    const TrafficRow &r = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cellText(r, index.column());
    case Qt::ToolTipRole:
        return r.hint.isEmpty() ? QVariant() : QVariant(r.hint);
    case Qt::ForegroundRole:
        return r.problem ? QVariant(QColor(Qt::darkRed)) : QVariant();
    case Qt::TextAlignmentRole:
        return Column(index.column()) == Column::Duration ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                          : QVariant();
    case ProblemRole:
        return r.problem;
    case HintRole:
        return r.hint;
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
    append(trafficRows(transaction));
}

void TrafficLogModel::append(const QList<TrafficRow> &rows)
{
    m_pending.insert(m_pending.end(), rows.begin(), rows.end());
    if (!m_pending.empty() && !m_batchTimer.isActive())
        m_batchTimer.start();
}

void TrafficLogModel::flush()
{
    m_batchTimer.stop();
    if (m_pending.empty())
        return;
    const qint64 droppedBefore = m_dropped;
    // A batch larger than the whole log keeps only its newest rows; those never reach the view.
    if (m_pending.size() > size_t(m_capacity)) {
        const size_t excess = m_pending.size() - size_t(m_capacity);
        m_pending.erase(m_pending.begin(), m_pending.begin() + qint64(excess));
        m_dropped += qint64(excess);
    }
    const size_t overflow = m_rows.size() + m_pending.size() > size_t(m_capacity)
                                ? m_rows.size() + m_pending.size() - size_t(m_capacity)
                                : 0;
    if (overflow > 0) {
        beginRemoveRows(QModelIndex(), 0, int(overflow) - 1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + qint64(overflow));
        m_dropped += qint64(overflow);
        endRemoveRows();
    }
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
    m_batchTimer.stop();
    beginResetModel();
    m_rows.clear();
    m_pending.clear();
    m_dropped = 0;
    endResetModel();
    emit droppedCountChanged(0);
}

QString TrafficLogModel::rowsAsText(const QList<int> &rows) const
{
    QStringList lines;
    for (const int index : rows) {
        if (index < 0 || index >= rowCount())
            continue;
        QStringList cells;
        for (int column = 0; column < ColumnCount; ++column)
            cells << cellText(row(index), column);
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
    for (size_t i = 0; ok && i < m_rows.size(); ++i)
        ok = file.appendRow(csvrows::trafficFields(m_rows[i]));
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
    return sourceModel()->index(sourceRow, 0, sourceParent).data(TrafficLogModel::ProblemRole).toBool();
}
