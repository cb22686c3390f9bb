// The status bar's view of the line: the last transaction's outcome and its hint, the counters by
// outcome and the response times, with 清零 resetting the counters and times only. Transactions are
// counted as they close and shown at most once a second: a lone poll's outcome appears with its
// answer, a fast loop's figures a moment later. Each refresh lays the bar out again, which at four a
// second cost a fast loop a fifth more processor time. Plain labels, whose accessible names are their
// texts, so that a screen reader reads the figures too.
#pragma once

#include "transactioncounters.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QAction;
class QLabel;
class QToolButton;

class TrafficStatus : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RefreshIntervalMs = 1000;

    explicit TrafficStatus(QWidget *parent = nullptr);

public slots:
    void addTransaction(const Transaction &transaction);
    void resetCounters();

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void showFigures();
    void describeLabels();
    void fitFigures();

    TransactionCounters m_counters;
    // The last transaction, kept to name its outcome again in another language.
    std::optional<Transaction> m_last;
    QElapsedTimer m_sinceShown;
    QTimer m_refresh;
    QLabel *m_outcomeLabel;
    QLabel *m_countersLabel;
    QLabel *m_timesLabel;
    QAction *m_resetAction;
};
