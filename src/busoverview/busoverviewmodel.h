// The bus overview's table: one row per polled address with its name, its last values, the last
// outcome in the line monitor's words, its response time and counts. Names are the operator's and
// last the session; every 开始 starts the figures afresh.
#pragma once

#include "fieldreading.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <optional>

class BusOverviewModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        AddressColumn,
        NameColumn,
        MoistureColumn,
        TemperatureColumn,
        OutcomeColumn,
        ResponseColumn,
        RequestsColumn,
        FailuresColumn,
        HintColumn,
        ColumnCount
    };

    explicit BusOverviewModel(QObject *parent = nullptr);

    // A row per address, in this order, with no figures yet.
    void setAddresses(const QList<int> &addresses);
    void add(const fieldlog::FieldReading &reading);
    void setBackingOff(int address, bool backingOff);
    // Every header and outcome text again in the language now in force.
    void retranslate();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    struct Row
    {
        fieldlog::SensorTally tally;
        std::optional<modbus::Outcome> last;
        quint8 exceptionCode = 0;
    };

    int rowOf(int address) const;
    bool failing(const Row &row) const;
    QString hint(const Row &row) const;
    QString displayText(const Row &row, int column) const;

    QList<Row> m_rows;
    QHash<int, QString> m_names; // by address, for the whole session
};
