// Watches every byte written to and read from the line, with its time, and groups them into
// transactions: a request and what arrives until its answer is whole, the answer timeout passes,
// or the next request goes out, by the line's one exchange rule. It only observes; the handlers
// that act on answers never see it. A row keeps at most Exchange::KeptLimit bytes: a peer that
// talks without end makes more rows, never a row without end.
#pragma once

#include "exchange.h"
#include "lineclock.h"
#include "transaction.h"

#include <QObject>
#include <QTimer>
#include <memory>

class LineMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultAnswerTimeoutMs = 1000;
    static constexpr int MinimumAnswerTimeoutMs = 20;
    static constexpr int MaximumAnswerTimeoutMs = 10000;

    // With no clock, QElapsedTimer and the system's wall clock.
    explicit LineMonitor(QObject *parent = nullptr);
    // The clock must outlive the monitor.
    explicit LineMonitor(const LineClock *clock, QObject *parent = nullptr);
    ~LineMonitor() override;

    // Clamped to Minimum..Maximum; applies from the next request on.
    void setAnswerTimeout(int ms);
    int answerTimeout() const { return m_timeoutMs; }

    // When the adapter is known to echo (去除回显 on), a write's answer that equals the request
    // may be the echo with the sensor's copy still to come: the transaction then waits for the
    // second copy or the timeout instead of closing on the first.
    void setEchoExpected(bool expected) { m_echoExpected = expected; }
    bool echoExpected() const { return m_echoExpected; }

    // The clock the link should stamp its calls with.
    qint64 nowNs() const;
    bool hasOpenTransaction() const { return m_open != Phase::Idle; }

public slots:
    // frame has just been written completely (the write's completion, not its start). Over the
    // network, the Modbus TCP transaction identifier it went out with and the connection's round
    // trip, for the log to show.
    void requestWritten(const QByteArray &frame, qint64 writtenAtNs,
                        std::optional<quint16> transactionId = std::nullopt,
                        std::optional<double> networkMs = std::nullopt);
    void bytesArrived(const QByteArray &bytes, qint64 atNs);
    // A whole answer the link has already told apart as answering no open request (a Modbus TCP
    // answer with another transaction's identifier): a stray of its own at once. The open exchange
    // is not touched and goes on waiting for its own answer.
    void strayAnswer(const QByteArray &frame, quint16 transactionId, qint64 atNs);
    void lineError(LineFault error, const QString &detail, qint64 atNs);
    // Closes what is open when its deadline has passed by the clock. The timer calls it; tests that
    // drive a fake clock call it after moving the clock on.
    void checkTimeout();
    // Closes what is open now, whatever its deadline (the port is being closed).
    void closeOpen();

signals:
    void transactionClosed(const Transaction &transaction);

private:
    enum class Phase { Idle, Exchange, Late };

    void close();
    void closeIfPastDeadline(qint64 atNs);
    void armTimer(qint64 fromNs);
    QDateTime wallTimeAt(qint64 ns) const;

    std::unique_ptr<LineClock> m_ownClock;
    const LineClock *m_clock;
    qint64 m_anchorNs;
    QDateTime m_anchorWall;
    QTimer m_timer;
    int m_timeoutMs = DefaultAnswerTimeoutMs;
    bool m_echoExpected = false;

    Phase m_open = Phase::Idle;
    qint64 m_deadlineNs = 0;
    Transaction m_current;
    Exchange m_exchange;      // the open exchange's (or late answer's) bytes and when they decide it
    qsizetype m_strayBytes = 0; // kept in the open stray row
    QByteArray m_lastRequest; // what late bytes are held against
    std::optional<quint16> m_lastTransactionId;
    qint64 m_lastWrittenAtNs = 0;
    bool m_lastClosedWhole = false; // the last exchange closed on its whole answer
};
