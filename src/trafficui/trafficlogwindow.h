// 通讯记录: a separate, resizable, non-modal window over the traffic log. One row per frame, a
// problems-only filter, copy of the selected rows, save as CSV, and a line saying how many old rows
// have left the log. It follows new rows until the operator scrolls up, and again once they scroll
// back to the end.
#pragma once

#include <QWidget>

class MessageSink;
class ProblemsOnlyFilter;
class QCheckBox;
class QLabel;
class QTableView;
class TrafficDialogs;
class TrafficLogModel;

class TrafficLogWindow : public QWidget
{
    Q_OBJECT
public:
    // Neither the model nor the dialogs are owned.
    TrafficLogWindow(TrafficLogModel &model, MessageSink &messages, TrafficDialogs *dialogs,
                     QWidget *parent = nullptr);
    void setDialogs(TrafficDialogs *dialogs) { m_dialogs = dialogs; }

public slots:
    void copySelectedRows();
    void saveAs();
    void setProblemsOnly(bool on);

protected:
    void changeEvent(QEvent *event) override;

private:
    // Every column wide enough for its widest text in the language in force.
    void fitColumns();
    void showDropped(qint64 dropped);
    void rememberWhetherAtEnd();
    void followIfAtEnd();

    TrafficLogModel &m_model;
    MessageSink &m_messages;
    TrafficDialogs *m_dialogs;
    ProblemsOnlyFilter *m_filter;
    QTableView *m_view;
    QLabel *m_dropped;
    QCheckBox *m_problemsOnly;
    bool m_follow = true;
};
