// The line monitor fed timed chunks through a fake clock: one row per outcome, with how the
// transaction closed (its answer whole, the timeout, the next request) and what came late; then
// the counters the status bar shows.
#include "linemonitor.h"
#include "transactioncounters.h"

#include <QSignalSpy>
#include <QTest>
#include <numeric>

using modbus::Outcome;

// Makes the enum known to Qt's meta-type system, so that a test column can hold it.
Q_DECLARE_METATYPE(modbus::Outcome)

namespace {

// Time stands still until a test calls setMs, so deadlines can be met or missed exactly. The
// monotonic and the wall time come from one counter and cannot drift apart.
class FakeClock : public LineClock
{
public:
    qint64 nowNs() const override { return m_ns; }
    // The integer division drops fractions of a millisecond, so the wall time is coarser than
    // nowNs.
    QDateTime wallNow() const override { return Wall0.addMSecs(m_ns / 1000000); }
    // Rounds instead of truncating, because a product such as 12.34 × 1e6 may land just below the
    // whole number.
    void setMs(double ms) { m_ns = qRound64(ms * 1e6); }
    static inline const QDateTime Wall0 = QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0), Qt::UTC);

private:
    qint64 m_ns = 0;
};

// What a test has to do to close the transaction: nothing more, let the deadline pass, or write
// again. It travels through the table as an int.
enum class CloseBy { WholeAnswer, Timeout, NextRequest };

// Frames with their CRCs as the line carries them (CRC low byte first).
const QByteArray Poll = QByteArray::fromHex("010300000002c40b");
const QByteArray PollAnswer = QByteArray::fromHex("01030409290a282ed9");
const QByteArray ReadAddress = QByteArray::fromHex("fa03000000019181");
const QByteArray WriteSlope = QByteArray::fromHex("02060a08271011df");

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Builds a row's tag from its chunks, as in "0103|0409290a282ed9", so the way an answer was split
// can be read from the test output.
QString nameOf(const QList<QByteArray> &chunks)
{
    QStringList parts;
    for (const QByteArray &chunk : chunks)
        parts << QString::fromLatin1(chunk.toHex());
    return parts.isEmpty() ? QStringLiteral("(nothing)") : parts.join(u'|');
}

// The spy keeps each emission as a list of QVariants; the transaction is the signal's first
// argument. The index counts in closing order and must be below spy.count().
Transaction takeTransaction(QSignalSpy &spy, int index)
{
    return qvariant_cast<Transaction>(spy.at(index).at(0));
}

// Writing at 1000 ms and not at 0 shows up code that takes an absolute time for an elapsed one.
constexpr double WrittenMs = 1000;
// Falls after the last chunk of the row that uses it, which arrives 9 ms after the write.
constexpr double NextRequestMs = WrittenMs + 50;

} // namespace

class TestLineMonitor : public QObject
{
    Q_OBJECT
private slots:
    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<double>>("afterMs"); // each chunk's arrival, ms after the write
        QTest::addColumn<bool>("echoExpected");
        QTest::addColumn<int>("closeBy");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("exceptionCode");
        QTest::addColumn<double>("responseMs"); // to the last byte that came; -1: none came

        // The suffix keeps tags apart when rows share the same chunks, as the two rows with a
        // single WriteSlope do.
        const auto row = [](const QByteArray &request, const QList<QByteArray> &chunks,
                            const QList<double> &after, CloseBy closeBy, Outcome outcome, double responseMs,
                            int code = 0, bool echoExpected = false, const char *suffix = "") {
            QTest::newRow(qPrintable(nameOf(chunks) + QString::fromLatin1(suffix)))
                << request << chunks << after << echoExpected << int(closeBy) << outcome << code
                << responseMs;
        };
        // The response time runs to the last byte, not the first, and is rounded to tenths: 12.34
        // gives 12.3.
        row(Poll, {hex("0103"), hex("0409290a282ed9")}, {3.0, 12.34}, CloseBy::WholeAnswer, Outcome::Normal,
            12.3);
        // Exactly between two tenths, 7.25 is rounded up.
        row(Poll, {PollAnswer}, {7.25}, CloseBy::WholeAnswer, Outcome::Normal, 7.3);
        row(Poll, {}, {}, CloseBy::Timeout, Outcome::NoAnswer, -1);
        // The length byte 04 promises nine bytes in all and six came, so the monitor has to go on
        // waiting.
        row(Poll, {hex("01030409290a")}, {9.0}, CloseBy::Timeout, Outcome::Incomplete, 9.0, 0, false,
            " by timeout");
        row(Poll, {hex("01030409"), hex("290a")}, {4.0, 9.0}, CloseBy::NextRequest, Outcome::Incomplete, 9.0,
            0, false, " by next request");
        // The length is complete but the CRC is wrong. Such bytes do not close the transaction at
        // once; it stays open until the timeout.
        row(Poll, {hex("01030409290a282ed8")}, {9.0}, CloseBy::Timeout, Outcome::WrongCrc, 9.0);
        // The CRC fits but the sender is address 2. A sound frame ends the wait even when it is
        // not the one asked for, and the same holds for the wrong function below.
        row(Poll, {hex("02030409290a281dd9")}, {9.0}, CloseBy::WholeAnswer, Outcome::WrongAddress, 9.0);
        row(Poll, {hex("01040409290a282f6e")}, {9.0}, CloseBy::WholeAnswer, Outcome::WrongFunction, 9.0);
        // An exception frame is five bytes long, and the third byte, 02, becomes the exception
        // code.
        row(Poll, {hex("018302c0f1")}, {6.0}, CloseBy::WholeAnswer, Outcome::Exception, 6.0, 2);
        // With no echo expected, the copy of the request is still recognised and does not close
        // the transaction; the response time is that of the answer, 14.0, not of the echo.
        row(Poll, {Poll, PollAnswer}, {0.5, 14.0}, CloseBy::WholeAnswer, Outcome::Echo, 14.0);
        // The extra 00 in front must not hide the answer behind it, which still closes the
        // transaction but changes the outcome.
        row(Poll, {hex("00") + PollAnswer}, {11.0}, CloseBy::WholeAnswer, Outcome::StrayBytes, 11.0);
        // The request went to address 250, so an answer from address 5 is Normal here and not
        // WrongAddress.
        row(ReadAddress, {hex("05030200058987")}, {8.0}, CloseBy::WholeAnswer, Outcome::Normal, 8.0);
        // A write is answered by a copy of itself: alone it is the answer...
        row(WriteSlope, {WriteSlope}, {10.0}, CloseBy::WholeAnswer, Outcome::Normal, 10.0);
        // ...but with an adapter known to echo, the first copy is the echo and the second the answer.
        row(WriteSlope, {WriteSlope, WriteSlope}, {1.0, 10.0}, CloseBy::WholeAnswer, Outcome::Echo, 10.0, 0,
            true, " echo expected");
        // The single copy is first held as a possible echo, so it closes nothing. When the timeout
        // brings no second copy, it is taken as the answer, with its own arrival time of 1.0 ms.
        row(WriteSlope, {WriteSlope}, {1.0}, CloseBy::Timeout, Outcome::Normal, 1.0, 0, true,
            " echo expected, one copy");
    }
    void outcomes()
    {
        QFETCH(QByteArray, request);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<double>, afterMs);
        QFETCH(bool, echoExpected);
        QFETCH(int, closeBy);
        QFETCH(Outcome, outcome);
        QFETCH(int, exceptionCode);
        QFETCH(double, responseMs);

        FakeClock clock;
        LineMonitor monitor(&clock);
        monitor.setEchoExpected(echoExpected);
        // The spy has to be connected before the first request, or an early close would go unseen.
        QSignalSpy closed(&monitor, &LineMonitor::transactionClosed);
        clock.setMs(WrittenMs);
        monitor.requestWritten(request, monitor.nowNs());
        for (int i = 0; i < chunks.size(); ++i) {
            // Checked before each chunk, so a transaction that closes on an early piece fails
            // here.
            QCOMPARE(closed.count(), 0);
            clock.setMs(WrittenMs + afterMs[i]);
            monitor.bytesArrived(chunks[i], monitor.nowNs());
        }

        switch (CloseBy(closeBy)) {
        // No call follows the last chunk: bytesArrived itself must have closed the transaction.
        case CloseBy::WholeAnswer:
            QCOMPARE(closed.count(), 1);
            break;
        case CloseBy::Timeout:
            QCOMPARE(closed.count(), 0);
            // One microsecond short of the deadline nothing may close, and at the deadline it
            // must. The time counts from the write, so chunks that arrived in between do not
            // extend it.
            clock.setMs(WrittenMs + LineMonitor::DefaultAnswerTimeoutMs - 0.001);
            monitor.checkTimeout();
            QCOMPARE(closed.count(), 0);
            clock.setMs(WrittenMs + LineMonitor::DefaultAnswerTimeoutMs);
            monitor.checkTimeout();
            QCOMPARE(closed.count(), 1);
            break;
        case CloseBy::NextRequest:
            QCOMPARE(closed.count(), 0);
            clock.setMs(NextRequestMs);
            // Writing again closes the open transaction first, then opens one for the new request.
            monitor.requestWritten(Poll, monitor.nowNs());
            QCOMPARE(closed.count(), 1);
            break;
        }
        // After a new request that request is itself open, so this case is left out.
        QVERIFY(CloseBy(closeBy) == CloseBy::NextRequest || !monitor.hasOpenTransaction());

        const Transaction t = takeTransaction(closed, 0);
        QCOMPARE(t.kind, TransactionKind::Exchange);
        QCOMPARE(t.request, request);
        QCOMPARE(t.outcome(), outcome);
        QCOMPARE(int(t.classification.exceptionCode), exceptionCode);
        // Chunks are kept as separate arrivals and not merged, even when they form one frame.
        QCOMPARE(t.arrivals.size(), chunks.size());
        // The transaction is stamped with the wall time of its write, not of its answer or its
        // closing.
        QCOMPARE(t.time, FakeClock::Wall0.addMSecs(qint64(WrittenMs)));
        // Without any bytes there is no response time at all, which is different from a time of
        // zero.
        if (responseMs < 0)
            QVERIFY(!t.responseMs());
        else
            QCOMPARE(t.responseMs().value_or(-1), responseMs);
    }

    // Bytes after a transaction closed form one late transaction, however they are split, held
    // against the request they most likely answer.
    void lateBytes_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<double>>("afterMs");
        QTest::addColumn<bool>("timerRan"); // false: the deadline passed but the timer has not run yet
        QTest::addColumn<bool>("whole");    // a whole answer closes the late group at once
        QTest::newRow("01030409290a282ed9")
            << QList<QByteArray>{PollAnswer} << QList<double>{1200.0} << true << true;
        QTest::newRow("0103|0409290a282ed9") << QList<QByteArray>{hex("0103"), hex("0409290a282ed9")}
                                             << QList<double>{1100.0, 1150.0} << true << true;
        // Nothing has closed the request when these bytes come, so bytesArrived has to notice the
        // passed deadline by itself.
        QTest::newRow("01030409290a282ed9 before the timer ran")
            << QList<QByteArray>{PollAnswer} << QList<double>{1500.0} << false << true;
        // Four bytes of an answer that never becomes whole: only a quiet line can close this
        // group.
        QTest::newRow("0103|0409") << QList<QByteArray>{hex("0103"), hex("0409")}
                                   << QList<double>{1100.0, 1300.0} << true << false;
    }
    void lateBytes()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<double>, afterMs);
        QFETCH(bool, timerRan);
        QFETCH(bool, whole);
        FakeClock clock;
        LineMonitor monitor(&clock);
        QSignalSpy closed(&monitor, &LineMonitor::transactionClosed);
        clock.setMs(WrittenMs);
        monitor.requestWritten(Poll, monitor.nowNs());
        // When this is skipped, the first call after the write is bytesArrived, at a time past the
        // deadline.
        if (timerRan) {
            clock.setMs(WrittenMs + LineMonitor::DefaultAnswerTimeoutMs);
            monitor.checkTimeout();
            QCOMPARE(closed.count(), 1);
        }
        for (int i = 0; i < chunks.size(); ++i) {
            clock.setMs(WrittenMs + afterMs[i]);
            monitor.bytesArrived(chunks[i], monitor.nowNs());
        }
        // The overdue request closes first and without the late bytes, whether the timer or the
        // bytes themselves closed it.
        QCOMPARE(takeTransaction(closed, 0).outcome(), Outcome::NoAnswer);
        if (!whole) {
            // Bytes that make no answer close when the line has been quiet for one timeout.
            QCOMPARE(closed.count(), 1);
            // The quiet time counts from the last chunk: with chunks at 1100 and 1300 ms, the
            // group closes one timeout after 1300.
            clock.setMs(WrittenMs + afterMs.last() + LineMonitor::DefaultAnswerTimeoutMs - 0.001);
            monitor.checkTimeout();
            QCOMPARE(closed.count(), 1);
            clock.setMs(WrittenMs + afterMs.last() + LineMonitor::DefaultAnswerTimeoutMs);
            monitor.checkTimeout();
        }
        QCOMPARE(closed.count(), 2);
        const Transaction late = takeTransaction(closed, 1);
        QCOMPARE(late.kind, TransactionKind::Late);
        QCOMPARE(late.outcome(), Outcome::Late);
        // The request has closed already, yet the late row still names it, so the log can show
        // what the bytes answered.
        QCOMPARE(late.request, Poll);
        QCOMPARE(late.received(), std::accumulate(chunks.begin(), chunks.end(), QByteArray()));
        // Still measured from the original write: an answer 1200 ms after it reports 1200, not the
        // time past the deadline.
        QCOMPARE(late.responseMs().value_or(-1), afterMs.last());
        QVERIFY(late.isProblem());
    }

    // Bytes nothing waited for are stray, not late: the answer timeout has nothing to do with them.
    void bytesNothingWaitedFor_data()
    {
        QTest::addColumn<QList<QByteArray>>("answers"); // the exchange before, if any
        QTest::addColumn<QByteArray>("stray");
        // The empty list skips the exchange, so the monitor has not seen any request when the
        // bytes arrive.
        QTest::newRow("ff00 before any request") << QList<QByteArray>{} << hex("ff00");
        QTest::newRow("00 after 01030409290a282ed9") << QList<QByteArray>{PollAnswer} << hex("00");
    }
    void bytesNothingWaitedFor()
    {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QByteArray, stray);
        FakeClock clock;
        LineMonitor monitor(&clock);
        QSignalSpy closed(&monitor, &LineMonitor::transactionClosed);
        if (!answers.isEmpty()) {
            // The answer closes this exchange at 10 ms, so nothing is being waited for when the
            // stray byte comes at 20 ms.
            monitor.requestWritten(Poll, monitor.nowNs());
            clock.setMs(10);
            for (const QByteArray &answer : answers)
                monitor.bytesArrived(answer, monitor.nowNs());
            QCOMPARE(closed.count(), 1);
        }
        // 0 or 1 depending on the row; it is also the index of the stray transaction.
        const int before = closed.count();
        clock.setMs(20);
        monitor.bytesArrived(stray, monitor.nowNs());
        clock.setMs(30);
        // The next request ends the stray group, if it is still open, so that its bytes cannot
        // count towards the new answer. The new request itself stays open, hence just one more
        // row.
        monitor.requestWritten(Poll, monitor.nowNs());
        QCOMPARE(closed.count(), before + 1);
        const Transaction t = takeTransaction(closed, before);
        QCOMPARE(t.kind, TransactionKind::Stray);
        QCOMPARE(t.outcome(), Outcome::StrayBytes);
        QCOMPARE(t.classification.stray, stray);
    }

    // An answer the link has told apart by its Modbus TCP transaction identifier: a stray row at
    // once, while the exchange it arrived in goes on waiting and closes on its own answer.
    void strayAnswerLeavesTheExchangeWaiting_data()
    {
        QTest::addColumn<QByteArray>("stray");
        QTest::addColumn<int>("strayId");
        QTest::addColumn<QList<QByteArray>>("answer"); // the exchange's own, in pieces
        // The stray bytes equal the real answer, so only the identifier, 6 against 5, tells them
        // apart.
        QTest::newRow("01030409290a282ed9 under id 6, then the answer whole")
            << PollAnswer << 6 << QList<QByteArray>{PollAnswer};
        // The stray frame is an exception here, and the true answer is split after its length
        // byte, so the open exchange also has to collect pieces.
        QTest::newRow("01830b under id 4, then the answer in two pieces")
            << hex("01830b00f7") << 4 << QList<QByteArray>{PollAnswer.left(3), PollAnswer.mid(3)};
    }
    void strayAnswerLeavesTheExchangeWaiting()
    {
        QFETCH(QByteArray, stray);
        QFETCH(int, strayId);
        QFETCH(QList<QByteArray>, answer);
        FakeClock clock;
        LineMonitor monitor(&clock);
        QSignalSpy closed(&monitor, &LineMonitor::transactionClosed);
        clock.setMs(WrittenMs);
        // Opens the exchange under identifier 5 with a network time of 0.4 ms; both must come back
        // unchanged when it closes.
        monitor.requestWritten(Poll, monitor.nowNs(), quint16(5), 0.4);
        clock.setMs(WrittenMs + 5);
        // The caller has already decided that this frame is stray, so it goes in by its own call
        // and not through bytesArrived.
        monitor.strayAnswer(stray, quint16(strayId), monitor.nowNs());
        QCOMPARE(closed.count(), 1);
        const Transaction strayRow = takeTransaction(closed, 0);
        QCOMPARE(strayRow.kind, TransactionKind::Stray);
        QCOMPARE(strayRow.transactionId, std::optional<quint16>(quint16(strayId)));
        QCOMPARE(strayRow.received(), stray);
        QVERIFY(monitor.hasOpenTransaction());

        clock.setMs(WrittenMs + 10);
        for (const QByteArray &piece : answer)
            monitor.bytesArrived(piece, monitor.nowNs());
        QCOMPARE(closed.count(), 2);
        // Closed second although it was opened first: rows follow the order of closing.
        const Transaction exchange = takeTransaction(closed, 1);
        QCOMPARE(exchange.outcome(), Outcome::Normal);
        QCOMPARE(exchange.transactionId, std::optional<quint16>(5));
        QCOMPARE(exchange.networkMs, std::optional<double>(0.4));
        // The stray bytes must not have leaked into what the exchange received.
        QCOMPARE(exchange.received(), PollAnswer);
    }

    // A peer that sends without end, before and after a request: every row keeps a bounded number
    // of bytes, the request's own row is no answer, and the flood makes more rows, not a longer one.
    void floodMakesBoundedRows_data()
    {
        QTest::addColumn<bool>("requestFirst");
        QTest::newRow("after a request") << true;
        QTest::newRow("with nothing asked") << false;
    }
    void floodMakesBoundedRows()
    {
        QFETCH(bool, requestFirst);
        FakeClock clock;
        LineMonitor monitor(&clock);
        QSignalSpy closed(&monitor, &LineMonitor::transactionClosed);
        clock.setMs(WrittenMs);
        if (requestFirst)
            monitor.requestWritten(Poll, monitor.nowNs());
        const QByteArray chunk(512, '\x55'); // no frame starts in it: function 0x55 has no layout
        constexpr int Chunks = 128;
        for (int i = 0; i < Chunks; ++i) {
            // The 128 chunks span 1.27 ms in all, well inside the answer timeout, so it is the
            // size limit and not a deadline that splits the rows.
            clock.setMs(WrittenMs + 1 + i * 0.01);
            monitor.bytesArrived(chunk, monitor.nowNs());
        }
        // Brings out the last, partly filled row, so that the loop below sees it too.
        monitor.closeOpen();
        // 128 × 512 = 65536 bytes arrive. With each row below twice KeptLimit, keeping them takes
        // at least this many rows.
        QVERIFY(closed.count() >= Chunks * chunk.size() / (2 * Exchange::KeptLimit));
        for (int i = 0; i < closed.count(); ++i) {
            const Transaction t = takeTransaction(closed, i);
            QVERIFY2(t.received().size() < 2 * Exchange::KeptLimit, qPrintable(QString::number(t.received().size())));
            QVERIFY(t.outcome() != Outcome::Normal);
        }
        // The row of the request closes first and reports the flood as a failed answer, not as
        // silence.
        if (requestFirst)
            QCOMPARE(takeTransaction(closed, 0).outcome(), Outcome::WrongCrc);
    }

    void lineErrorIsATransactionOfItsOwn()
    {
        FakeClock clock;
        LineMonitor monitor(&clock);
        QSignalSpy closed(&monitor, &LineMonitor::transactionClosed);
        clock.setMs(WrittenMs);
        monitor.requestWritten(Poll, monitor.nowNs());
        // The error closes as its own transaction at once, ahead of the request that was written
        // before it.
        monitor.lineError(LineFault::DeviceGone, QStringLiteral("No such device"), monitor.nowNs());
        QCOMPARE(closed.count(), 1);
        const Transaction t = takeTransaction(closed, 0);
        QCOMPARE(t.kind, TransactionKind::LineError);
        QCOMPARE(t.lineError, std::optional<LineFault>(LineFault::DeviceGone));
        QVERIFY(monitor.hasOpenTransaction()); // the poll still waits for its answer or timeout
    }

    // The port opened again by itself: a row of its own, but no problem and no count.
    void reopenedPortIsARowButNoProblem()
    {
        FakeClock clock;
        LineMonitor monitor(&clock);
        QSignalSpy closed(&monitor, &LineMonitor::transactionClosed);
        clock.setMs(WrittenMs);
        // No request is open here: a line error makes its row without one.
        monitor.lineError(LineFault::DeviceGone, QStringLiteral("device lost"), monitor.nowNs());
        monitor.lineError(LineFault::Reopened, QStringLiteral("reopened"), monitor.nowNs());
        QCOMPARE(closed.count(), 2);
        const Transaction lost = takeTransaction(closed, 0);
        const Transaction back = takeTransaction(closed, 1);
        QCOMPARE(back.kind, TransactionKind::LineError);
        QCOMPARE(back.lineError, std::optional<LineFault>(LineFault::Reopened));
        QVERIFY(lost.isProblem());
        QVERIFY(!back.isProblem());
        QCOMPARE(traffictexts::outcomeName(back), QStringLiteral("串口已重新打开"));
        TransactionCounters counters;
        // Both are handed to the counters, but only the loss may be counted, under Other.
        counters.add(lost);
        counters.add(back);
        QCOMPARE(counters.count(TransactionCounters::Counter::Other), 1);
    }

    void timeoutIsClampedAndAppliesToTheNextRequest()
    {
        FakeClock clock;
        LineMonitor monitor(&clock);
        // Values outside the range are moved to the nearest limit, not refused: 5 becomes the
        // minimum and 60000 the maximum, while 250 is kept as it is.
        monitor.setAnswerTimeout(5);
        QCOMPARE(monitor.answerTimeout(), LineMonitor::MinimumAnswerTimeoutMs);
        monitor.setAnswerTimeout(60000);
        QCOMPARE(monitor.answerTimeout(), LineMonitor::MaximumAnswerTimeoutMs);
        monitor.setAnswerTimeout(250);
        QSignalSpy closed(&monitor, &LineMonitor::transactionClosed);
        // Written at 0 ms on the fake clock, so the deadline is 250 ms exactly: still open at
        // 249.9, closed at 250.
        monitor.requestWritten(Poll, monitor.nowNs());
        clock.setMs(249.9);
        monitor.checkTimeout();
        QCOMPARE(closed.count(), 0);
        clock.setMs(250);
        monitor.checkTimeout();
        QCOMPARE(closed.count(), 1);
    }

    // The real clock and timer: the timeout closes the transaction with no one calling in.
    void realTimerClosesOnItsOwn()
    {
        // Built without a clock, so real time applies. The minimum timeout keeps the wait short.
        LineMonitor monitor;
        monitor.setAnswerTimeout(LineMonitor::MinimumAnswerTimeoutMs);
        QSignalSpy closed(&monitor, &LineMonitor::transactionClosed);
        monitor.requestWritten(Poll, monitor.nowNs());
        // Runs the event loop while it waits, which the monitor's timer needs in order to fire.
        // The 10 s are only an upper bound for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 10000);
        QCOMPARE(takeTransaction(closed, 0).outcome(), Outcome::NoAnswer);
    }

    void counters()
    {
        FakeClock clock;
        LineMonitor monitor(&clock);
        TransactionCounters counters;
        // Sender and receiver share a thread, so the counters are up to date as soon as the
        // monitor call returns.
        connect(&monitor, &LineMonitor::transactionClosed, &monitor,
                [&counters](const Transaction &t) { counters.add(t); });
        // Plays one complete exchange. Times are added to the current clock, so calls can follow
        // one another; all chunks arrive at the same moment, and a full timeout afterwards closes
        // whatever is still open.
        const auto exchange = [&](const QByteArray &request, const QList<QByteArray> &chunks,
                                  double afterMs) {
            clock.setMs(clock.nowNs() / 1e6 + 100);
            monitor.requestWritten(request, monitor.nowNs());
            clock.setMs(clock.nowNs() / 1e6 + afterMs);
            for (const QByteArray &chunk : chunks)
                monitor.bytesArrived(chunk, monitor.nowNs());
            clock.setMs(clock.nowNs() / 1e6 + LineMonitor::DefaultAnswerTimeoutMs);
            monitor.checkTimeout();
        };
        // Six of the seven exchanges bring bytes. Their times add up to 75.05 ms, and 75.05 / 6 =
        // 12.51 gives the mean of 12.5; the one without an answer must not pull it down.
        exchange(Poll, {PollAnswer}, 10.04);                                   // 正常, 10.0 ms
        exchange(Poll, {PollAnswer}, 20.06);                                   // 正常, 20.1 ms
        exchange(Poll, {}, 0);                                                 // 无应答
        exchange(Poll, {hex("01030409290a282ed8")}, 5);                        // 校验错误
        exchange(Poll, {hex("018302c0f1")}, 4.95);                             // 异常, 5.0 ms (last)
        exchange(Poll, {hex("01030409")}, 5);                                  // 其他: 应答不全
        exchange(Poll, {Poll, PollAnswer}, 30);                                // 其他: 回显, 30.0 ms
        monitor.lineError(LineFault::WriteFailed, QString(), monitor.nowNs()); // 其他, not sent
        using C = TransactionCounters::Counter;
        // The results add up to 2 + 1 + 1 + 1 + 3 = 8, one more than was sent, because the line
        // error counts under Other without being a request.
        QCOMPARE(counters.count(C::Sent), 7);
        QCOMPARE(counters.count(C::Normal), 2);
        QCOMPARE(counters.count(C::NoAnswer), 1);
        QCOMPARE(counters.count(C::CrcError), 1);
        QCOMPARE(counters.count(C::Exception), 1);
        QCOMPARE(counters.count(C::Other), 3);
        // The echo exchange ran last and was also the slowest, so the last and the largest time
        // are both 30.0.
        QCOMPARE(counters.lastResponseMs().value_or(-1), 30.0);
        QCOMPARE(counters.maxResponseMs().value_or(-1), 30.0);
        // Timed: every answer that brought bytes: 10.04, 20.06, 5, 4.95, 5 and 30.
        QCOMPARE(counters.meanResponseMs().value_or(-1), 12.5);

        // The same bytes that counted as Other before now count as Normal: an expected echo is no
        // longer a problem.
        monitor.setEchoExpected(true);
        exchange(Poll, {Poll, PollAnswer}, 2);
        QCOMPARE(counters.count(C::Normal), 3);
        QCOMPARE(counters.count(C::Other), 3);

        counters.reset();
        for (const C c : {C::Sent, C::Normal, C::NoAnswer, C::CrcError, C::Exception, C::Other})
            QCOMPARE(counters.count(c), 0);
        // After a reset the times are absent, not zero, so "none yet" can be told from a very fast
        // answer.
        QVERIFY(!counters.lastResponseMs());
        QVERIFY(!counters.meanResponseMs());
        QVERIFY(!counters.maxResponseMs());
        exchange(Poll, {PollAnswer}, 3);
        QCOMPARE(counters.count(C::Sent), 1);
        // 3.0 and not 30.0: the old maximum must not survive the reset.
        QCOMPARE(counters.maxResponseMs().value_or(-1), 3.0);
    }
};

// Starts a QCoreApplication without a GUI, which gives the real timer test its event loop.
QTEST_GUILESS_MAIN(TestLineMonitor)
#include "tst_linemonitor.moc"
