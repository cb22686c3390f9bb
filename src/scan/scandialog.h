// The dialog "查找传感器": runs the two steps of the sensor scan on the window's port, lists every
// rate and address that answered, and hands the chosen one back to the window ("使用").
#pragma once

#include "sensorscan.h"

#include <QDialog>
#include <functional>

class MessageSink;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;

class ScanDialog : public QDialog
{
    Q_OBJECT
public:
    ScanDialog(SensorScan &scan, MessageSink &messages, QWidget *parent = nullptr);

    // The port the scan runs on, as the operator knows it (COM number).
    void setPortNumber(int number);

    // The buttons' handlers, public so that tests can run them.
    void findRates();
    void findAddresses();
    void stopScan();
    void useChosen();

    // Rows of the result list: the rate, and the address or the collision text.
    int resultCount() const;
    QString resultText(int row, int column) const;
    void chooseResult(int row);

signals:
    // The operator chose this rate and address; the window puts them in force, saves nothing.
    void useFound(qint32 baudRate, int address);

protected:
    void reject() override;
    void changeEvent(QEvent *event) override;

private:
    void buildControls();
    // Every text of the dialog in the language in force, what the scan found and its state included.
    void retranslate();
    // The status line, kept as the text it is made from so that it follows a change of language.
    void showStatus(std::function<QString()> text);
    void addFind(const ScanFind &find);
    void showProgress(int done, int total);
    void showEnd(ScanEnd end);
    void setRunning(bool running);
    void updateUseButton();

    SensorScan &m_scan;
    MessageSink &m_messages;
    QLabel *m_port = nullptr;
    int m_portNumber = 0;
    QGroupBox *m_stepOne = nullptr;
    QLabel *m_stepOneHint = nullptr;
    QGroupBox *m_stepTwo = nullptr;
    QLabel *m_rateLabel = nullptr;
    QLabel *m_rangeLabel = nullptr;
    QLabel *m_rangeTo = nullptr;
    QLabel *m_timeoutLabel = nullptr;
    std::function<QString()> m_statusText;
    QPushButton *m_findRates = nullptr;
    QComboBox *m_rate = nullptr;
    QSpinBox *m_first = nullptr;
    QSpinBox *m_last = nullptr;
    QPushButton *m_findAddresses = nullptr;
    QSpinBox *m_timeout = nullptr;
    QTreeWidget *m_results = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_use = nullptr;
    QPushButton *m_close = nullptr;
    QTimer *m_timeLeft = nullptr;
};
