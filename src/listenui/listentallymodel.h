// The table under the bus listener's rows: a row per address heard, with its requests, answers,
// outcomes counted in the traffic log's words, response times and the last values it carried.
#pragma once

#include "buslistener.h"

#include <QAbstractTableModel>

class ListenTallyModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class Column { Address, Requests, Answers, Normal, NoAnswer, CrcError, Exception, Late, Other, Response,
                        Moisture, Temperature, Count };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void show(const std::map<int, listening::AddressTally> &tallies);
    void retranslate();

private:
    QString cell(const listening::AddressTally &tally, Column column) const;

    QList<listening::AddressTally> m_rows;
};
