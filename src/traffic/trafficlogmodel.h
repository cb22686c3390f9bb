// The traffic log behind the 通讯记录 window: the last rows of the line in a capped store, taken
// in batches so that a fast loop inserts once per batch interval instead of once per frame, with a
// problems-only filter and the rows as text for copying and as CSV for saving. A transaction's
// rows are kept as the transaction and given their texts only when shown, copied or saved: most
// rows of a long loop are never looked at.
#pragma once

#include "trafficrow.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <deque>
#include <memory>

class TrafficLogModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int DefaultCapacity = 10000;
    static constexpr int BatchIntervalMs = 100;
    enum Role { ProblemRole = Qt::UserRole + 1, HintRole };

    explicit TrafficLogModel(QObject *parent = nullptr, int capacity = DefaultCapacity);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int capacity() const { return m_capacity; }
    // The least time between two insertions; BatchIntervalMs unless set. Rows that come sooner wait
    // and go in together; a row after a quiet spell goes in at once.
    void setBatchInterval(int ms) { m_batchInterval = qMax(0, ms); }
    // Rows that left the front of the log to keep it within its capacity, since the last clear().
    qint64 droppedCount() const { return m_dropped; }
    TrafficRow row(int index) const;

    // Selected rows as the operator copies them: the columns as shown, tab between, one per line.
    QString rowsAsText(const QList<int> &rows) const;
    // The whole log as CSV through CsvLogFile; false (with the reason) when the file failed.
    bool saveCsv(const QString &path, QString *reason = nullptr) const;

public slots:
    void addTransaction(const Transaction &transaction);
    void append(const QList<TrafficRow> &rows);
    // Inserts what is waiting now instead of at the next batch.
    void flush();
    void clear();
    // The texts are those of the language now in force: rows shown again are given them anew.
    void retranslate();

signals:
    void droppedCountChanged(qint64 dropped);

private:
    // One row: a frame of a transaction, or a row given whole to append().
    struct Entry
    {
        std::shared_ptr<const Transaction> transaction;
        std::shared_ptr<const TrafficRow> given;
        int part = 0;
        bool problem = false;
    };
    // About two screens of rows, so that scrolling back and forth does not format them again.
    static constexpr int FormattedRows = 256;

    QString cellText(const TrafficRow &row, int column) const;
    const TrafficRow &shownRow(int index) const;
    void enqueue(Entry entry);

    std::deque<Entry> m_rows;
    std::deque<Entry> m_pending;
    // Keyed by the row's number since the last clear(), which a row keeps while older ones drop.
    mutable QCache<qint64, TrafficRow> m_formatted{FormattedRows};
    QTimer m_batch;
    int m_batchInterval = BatchIntervalMs;
    QElapsedTimer m_sinceBatch; // since the last insertion; invalid before the first
    int m_capacity;
    qint64 m_dropped = 0;
};

// Shows only rows whose transaction went wrong, when asked.
class ProblemsOnlyFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setProblemsOnly(bool on);
    bool problemsOnly() const { return m_problemsOnly; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool m_problemsOnly = false;
};
