// Polls a list of sensors in turn on the window's line for the bus overview: each turn a read of
// registers 0 and 1, judged by the line monitor's classifier and spaced by the field logger's
// schedule. Like the sensor scan it borrows the line for the run and gives it back as it found it.
#pragma once

#include "busschedule.h"
#include "exchange.h"
#include "fieldreading.h"
#include "linelink.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <optional>

struct RequestState;

enum class OverviewEnd {
    Stopped,    // the operator stopped it (停止, or the window closed)
    PortClosed, // the port was not open, or refused a write
    PortLost,   // the device went away during the run
};

class BusOverview : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultAnswerTimeoutMs = 300;
    static constexpr int MinimumAnswerTimeoutMs = 20;
    static constexpr int DefaultIntervalMs = 1000;

    // state is the window's: its lineLent flag keeps the window's receive handler off the answers,
    // and tells that another user (the scan) has the line already.
    BusOverview(LineLink &link, RequestState &state, QObject *parent = nullptr);
    // Touches neither the link nor the state: at the program's end the window may be gone already.
    ~BusOverview() override;

    // Both apply from the next run.
    void setAnswerTimeout(int ms);
    int answerTimeout() const { return m_timeoutMs; }
    // From one sweep's start to the next; 0 polls back to back.
    void setInterval(int ms);
    int interval() const { return m_intervalMs; }

    // Polls addresses in turn at the line's own rate until stop(). False while running, for an
    // empty list, or while another user has the line; a port that is not open ends the run at once
    // (queued) with OverviewEnd::PortClosed. Nothing goes out before this is called.
    bool start(const QList<int> &addresses);
    // The request out finishes (its answer or its timeout), then the run ends as Stopped.
    void stop();
    bool isRunning() const { return m_running; }

    // The port and rate a run uses: the window's, as they are.
    PortSettings lineSettings() const { return m_link.settings(); }

    // The request of each turn: registers 0 and 1 of address.
    static QByteArray request(int address);

signals:
    // The line is borrowed; polls follow.
    void started();
    // One turn ended: its answer came or its timeout passed.
    void polled(const fieldlog::FieldReading &reading);
    // A sensor failed often enough in a row to be polled only now and then, or answered again.
    void backingOffChanged(int address, bool backingOff);
    // The line has been given back.
    void finished(OverviewEnd end);

private:
    void sendNext();
    void onArrived(const QByteArray &bytes);
    void onLineError(LineError error);
    void closeTurn();
    void end(OverviewEnd how);
    void borrowLine();
    void returnLine();

    LineLink &m_link;
    RequestState &m_state;
    QTimer m_answerTimer;
    QTimer m_sendTimer;
    QElapsedTimer m_clock;
    int m_timeoutMs = DefaultAnswerTimeoutMs;
    int m_intervalMs = DefaultIntervalMs;

    std::optional<fieldlog::BusSchedule> m_schedule;
    bool m_running = false;
    bool m_waiting = false; // a request is out and its answer awaited
    bool m_stopAsked = false;
    int m_address = 0;
    QByteArray m_request;
    Exchange m_exchange; // the turn out

    // What the line was before the run, put back afterwards.
    int m_savedExpected = 0;
    QMetaObject::Connection m_tap;
    QMetaObject::Connection m_errors;
};

// Addresses as a range box shows them: ascending, runs of three or more as "1-3", the rest listed
// ("1-3,5,7,8"). The parse of the box is fieldlog::parseAddressList.
QString addressRangeText(QList<int> addresses);
