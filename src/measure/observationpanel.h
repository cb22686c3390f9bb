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
class ReceiveBranches;
struct Link;

class ObservationPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit ObservationPanel(QWidget *parent);

    // Connects the handlers; receive is the handler whose kind-1 branch this panel provides.
    void attach(Link &link, ReceiveBranches &receive);

    StatusLight *statusLight() const { return m_light; }
    // lblErrCounter: every event of the link, answers and line errors alike.
    void showEventCount(qint32 count);
    // The value panel starts hidden; start-up and every polling button make it visible.
    void showValuePanel();

    // The Click handlers and the timer tick, public so that the window and tests can run them.
    void poll();
    void startLoop();
    void stopLoop();
    void tick();

private:
    void buildStatusRow();
    void buildValuePanel();
    void showMeasurement(const QByteArray &answer);
    bool pollInputsValid();

    Link *m_link = nullptr;
    StatusLight *m_light = nullptr;
    QWidget *m_pictureShow = nullptr;
    QLabel *m_lblErrCounter = nullptr;
    QLabel *m_lblCounter = nullptr;
    QLineEdit *m_txtValue[4] = {};
    QLineEdit *m_txtTimerSet = nullptr;
    QPushButton *m_comDoOnce = nullptr;
    QPushButton *m_cmdOneM = nullptr;
    QPushButton *m_cmdStopOnce = nullptr;
    QTimer *m_timer2 = nullptr;
    bool m_inTick = false;
};
