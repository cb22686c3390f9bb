// The status bar's view of the line: the last transaction's outcome and its hint, the counters by
// outcome and the response times, with 清零 resetting the counters and times only. Transactions are
// counted as they close. The first after a quiet second is shown at once, so a single poll's
// outcome appears with its answer; a loop's are shown once a second, so a fast loop does not
// redraw the bar for every poll. Plain labels, so that a screen reader reads them.
#pragma once

#include "transactioncounters.h"

#include "pacedwork.h"

#include <QWidget>

class FiguresLabel;
class QLabel;
class QToolButton;

class TrafficStatus : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RefreshIntervalMs = 1000;

    explicit TrafficStatus(QWidget *parent = nullptr);

    const TransactionCounters &counters() const { return m_counters; }

public slots:
    void addTransaction(const Transaction &transaction);
    void resetCounters();
    // Shows the figures now instead of at the next refresh.
    void refresh();

public:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int Margin = 2;

    void scheduleRefresh();
    void showFigures();
    void measureTimesWidth();
    void placeLabels();

    TransactionCounters m_counters;
    // The last transaction's outcome, kept to name it again in another language.
    std::optional<Transaction> m_last;
    PacedWork m_refresh{[this] { refresh(); }};
    QLabel *m_outcomeLabel;
    FiguresLabel *m_countersLabel;
    FiguresLabel *m_timesLabel;
    QToolButton *m_reset;
    QAction *m_resetAction;
    int m_timesWidth = 0;
};
