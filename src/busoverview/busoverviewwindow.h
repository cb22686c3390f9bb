// The window 总线总览: the addresses to poll, 开始 / 停止, and a table of every sensor's last
// values, outcome and counts as the bus overview polls them in turn on the window's port.
#pragma once

#include "busoverview.h"

#include <QWidget>
#include <functional>

class BusOverviewModel;
class MessageSink;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

class BusOverviewWindow : public QWidget
{
    Q_OBJECT
public:
    BusOverviewWindow(BusOverview &overview, MessageSink &messages, QWidget *parent = nullptr);

    // Puts the addresses a scan found into the range box, unless a run is going on.
    void offerAddresses(const QList<int> &addresses);

    // The buttons' handlers, public so that the shell and tests can run them.
    void startPolling();
    void stopPolling();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void retranslate();
    void showPort();
    void showStatus(std::function<QString()> text);
    void setRunning(bool running);
    void showEnd(OverviewEnd end);

    BusOverview &m_overview;
    MessageSink &m_messages;
    BusOverviewModel *m_model = nullptr;
    QLabel *m_port = nullptr;
    QLabel *m_addressesLabel = nullptr;
    QLineEdit *m_addresses = nullptr;
    QLabel *m_timeoutLabel = nullptr;
    QSpinBox *m_timeout = nullptr;
    QLabel *m_intervalLabel = nullptr;
    QSpinBox *m_interval = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QTableView *m_table = nullptr;
    QLabel *m_status = nullptr;
    std::function<QString()> m_statusText; // kept so that the status follows a change of language
};
