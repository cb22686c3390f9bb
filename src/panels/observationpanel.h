// The observation frame: status light and the two counters, the measured values, and the
// buttons that poll the sensor once or on a timer. It owns the poll, the cyclic loop and the
// measurement branch of the receive handler.
#pragma once

#include <QGroupBox>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class StatusLight;
class ReceiveHandler;
struct PanelContext;

class ObservationPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit ObservationPanel(QWidget *parent);

    // Connects the handlers; receive is the handler whose kind-1 branch this panel provides.
    void attach(PanelContext &link, ReceiveHandler &receive);

    StatusLight *statusLight() const { return m_light; }
    // lblErrCounter: every event of the link, answers and line errors alike.
    void showEventCount(qint32 count);
    // The value panel starts hidden; start-up and every polling button make it visible.
    void showValuePanel();

    // The Click handlers and the timer tick, public so that the window and tests can run them.
    void poll();
    void startLoop();
    // As typing period into 定时时长 and pressing 循环 (the program's --start-loop).
    void startLoopAt(const QString &period);
    void stopLoop();
    void tick();

private:
    void buildStatusRow();
    void buildValuePanel();
    void showMeasurement(const QByteArray &answer);
    bool pollInputsValid();

    PanelContext *m_context = nullptr;
    StatusLight *m_light = nullptr;
    QWidget *m_pictureShow = nullptr;
    QLabel *m_eventCounter = nullptr;
    QLabel *m_pollCounter = nullptr;
    QLineEdit *m_valueBoxes[4] = {};
    QLineEdit *m_periodBox = nullptr;
    QPushButton *m_singlePollButton = nullptr;
    QPushButton *m_loopButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QTimer *m_loopTimer = nullptr;
    bool m_inTick = false;
};
