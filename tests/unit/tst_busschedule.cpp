// One bus's turn-taking as a table: the settings and how each poll goes in, the turns (address @
// milliseconds, "|" where a sweep ends) and the reported changes out.
#include "busschedule.h"
#include "pollfailure.h"
#include "reconnectpace.h"

#include <QSet>
#include <QTest>

using namespace fieldlog;

namespace {

// Drives the schedule of one bus through simulated time and compares its decisions with tables
// written as text. No clock is read and nothing sleeps: turns() asks next() when a sensor may be
// polled, moves its own nanosecond counter to the end of that poll and hands the outcome to
// done(), on which the following next() builds. The smaller tests pin down which outcomes count as
// failures, how long the line stays silent at a given baud rate, how the waits between reconnects
// grow, and that a report out of turn is ignored.
constexpr qint64 NsPerMs = 1000000;

// Two decimals keep the expected turns short: a 10 ms poll followed by 4010417 ns of silence ends
// at 14.010417 ms and is written as 14.01.
QString ms(qint64 ns)
{
    return QString::number(double(ns) / NsPerMs, 'f', 2);
}

} // namespace

class TestBusSchedule : public QObject
{
    Q_OBJECT

private slots:
    // What a poll's outcome tells the backoff: silence and garbage count, a sensor's refusal does
    // not, and neither does a gateway's 0A (its routing), but its 0B is silence behind it.
    void failure_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("exceptionCode");
        QTest::addColumn<bool>("counts");
        QTest::newRow("normal") << int(modbus::Outcome::Normal) << 0 << false;
        QTest::newRow("no answer") << int(modbus::Outcome::NoAnswer) << 0 << true;
        QTest::newRow("CRC error") << int(modbus::Outcome::WrongCrc) << 0 << true;
        QTest::newRow("exception 02") << int(modbus::Outcome::Exception) << 2 << false;
        QTest::newRow("exception 04") << int(modbus::Outcome::Exception) << 4 << false;
        QTest::newRow("gateway exception 0A") << int(modbus::Outcome::Exception) << 0x0A << false;
        // Shares its outcome with the 0A row and differs only in the code, so the verdict on an
        // exception cannot be reached from the outcome alone.
        QTest::newRow("gateway exception 0B") << int(modbus::Outcome::Exception) << 0x0B << true;
    }
    void failure()
    {
        QFETCH(int, outcome);
        QFETCH(int, exceptionCode);
        QFETCH(bool, counts);
        modbus::Classification result;
        result.outcome = modbus::Outcome(outcome);
        result.exceptionCode = quint8(exceptionCode);
        QCOMPARE(countsAsFailure(result), counts);
        // Told apart by the outcome alone, an exception is an answer.
        if (result.outcome != modbus::Outcome::Exception)
            QCOMPARE(countsAsFailure(result.outcome), counts);
    }

    void silence_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<qint64>("ns");
        // 3.5 characters of 11 bits, rounded up to the nanosecond.
        QTest::newRow("1200") << 1200 << qint64(32083334);
        // 38.5 bits at 9600 baud last 4010416.67 ns; rounding down to 4010416 would cut the
        // silence short of 3.5 characters.
        QTest::newRow("9600: 4.0 ms") << 9600 << qint64(4010417);
        QTest::newRow("19200") << 19200 << qint64(2005209);
        // By the formula 38400 baud would need only about 1.0 ms, so this row fails if the fixed
        // value is not applied.
        QTest::newRow("38400: the fixed 1.75 ms") << 38400 << qint64(1750000);
        QTest::newRow("115200: the fixed 1.75 ms") << 115200 << qint64(1750000);
    }
    void silence()
    {
        QFETCH(int, baud);
        QFETCH(qint64, ns);
        QCOMPARE(BusSchedule::silenceNs(baud), ns);
    }

    void turns_data()
    {
        QTest::addColumn<QList<int>>("addresses");
        QTest::addColumn<ScheduleSettings>("settings");
        QTest::addColumn<int>("pollMs");         // from a request to its answer or timeout
        QTest::addColumn<QList<int>>("failing"); // these answer nothing usable...
        QTest::addColumn<int>("answerFromMs");   // ...until this time (-1: never)
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("turns");
        QTest::addColumn<QString>("changes");

        // ScheduleSettings is filled by position, so the order of its fields has to stay as it is
        // here. The two backoff defaults matter only to rows with failing sensors, and those pass
        // their own.
        const auto settings = [](int baud, int pauseMs, int intervalMs, int firstBackoffMs = 2000,
                                 int backoffMaxMs = 60000) {
            return ScheduleSettings{baud, pauseMs, intervalMs, firstBackoffMs, backoffMaxMs};
        };

        QTest::newRow("interval 0: back to back, 4.0 ms of silence at 9600")
            << QList<int>{1, 2, 3} << settings(9600, 0, 0) << 10 << QList<int>{} << -1 << 4
            << QStringLiteral("1@0.00 2@14.01 3@28.02 | 1@42.03") << QString();
        QTest::newRow("the file's pause comes on top")
            << QList<int>{1, 2} << settings(19200, 5, 0) << 10 << QList<int>{} << -1 << 3
            << QStringLiteral("1@0.00 2@17.01 | 1@34.01") << QString();
        QTest::newRow("above 19200 baud 1.75 ms")
            << QList<int>{4, 9} << settings(115200, 0, 0) << 10 << QList<int>{} << -1 << 3
            << QStringLiteral("4@0.00 9@11.75 | 4@23.50") << QString();
        // The second sweep starts 1000 ms after the start of the first, not after its end at
        // 24.01, so the time a sweep takes does not add to the interval.
        QTest::newRow("once per interval, in the order given")
            << QList<int>{7, 1} << settings(9600, 0, 1000) << 10 << QList<int>{} << -1 << 4
            << QStringLiteral("7@0.00 1@14.01 | 7@1000.00 1@1014.01 |") << QString();
        // Two turns take 28.02 ms against an interval of 15. The next sweep starts at 28.02 at
        // once, not at the next multiple of 15, which would be 30.
        QTest::newRow("a sweep longer than the interval moves the next one on")
            << QList<int>{1, 2} << settings(9600, 0, 15) << 10 << QList<int>{} << -1 << 5
            << QStringLiteral("1@0.00 2@14.01 | 1@28.02 2@42.03 | 1@56.04") << QString();
        // The third failure ends at 224.01, so sensor 2 rests until 474.01 and misses the sweeps
        // at 300 and 400. Failing again at 524.01 it rests 500 ms, until 1024.01, and after
        // 1124.01 the doubled 1000 is capped at 600, until 1724.01. Only the first backing off is
        // reported, not the longer waits.
        QTest::newRow("three failures, then a wait that doubles up to the cap")
            << QList<int>{1, 2} << settings(9600, 0, 100, 250, 600) << 10 << QList<int>{2} << -1 << 25
            << QStringLiteral(
                   "1@0.00 2@14.01 | 1@100.00 2@114.01 | 1@200.00 2@214.01 | 1@300.00 | 1@400.00 | "
                   "1@500.00 2@514.01 | 1@600.00 | 1@700.00 | 1@800.00 | 1@900.00 | 1@1000.00 | "
                   "1@1100.00 2@1114.01 | 1@1200.00 | 1@1300.00 | 1@1400.00 | 1@1500.00 | 1@1600.00 | "
                   "1@1700.00 | 1@1800.00 2@1814.01 |")
            << QStringLiteral("224.01: 2 backing off 250 ms");
        QTest::newRow("a sensor that answers again is polled every sweep and reported")
            << QList<int>{1, 2} << settings(9600, 0, 100, 250, 600) << 10 << QList<int>{2} << 300 << 12
            << QStringLiteral(
                   "1@0.00 2@14.01 | 1@100.00 2@114.01 | 1@200.00 2@214.01 | 1@300.00 | 1@400.00 | "
                   "1@500.00 2@514.01 | 1@600.00 2@614.01 |")
            << QStringLiteral("224.01: 2 backing off 250 ms, 524.01: 2 returned");
        // With nobody else to poll, next() jumps ahead to the end of the wait: 38.02 + 100 =
        // 138.02, then 148.02 + 200 = 348.02.
        QTest::newRow("all left alone: the sweep waits for the first whose wait is over")
            << QList<int>{1} << settings(9600, 0, 0, 100, 1000) << 10 << QList<int>{1} << -1 << 5
            << QStringLiteral("1@0.00 | 1@14.01 | 1@28.02 | 1@138.02 | 1@348.02 |")
            << QStringLiteral("38.02: 1 backing off 100 ms");
    }
    void turns()
    {
        QFETCH(QList<int>, addresses);
        QFETCH(ScheduleSettings, settings);
        QFETCH(int, pollMs);
        QFETCH(QList<int>, failing);
        QFETCH(int, answerFromMs);
        QFETCH(int, count);
        QFETCH(QString, turns);
        QFETCH(QString, changes);

        BusSchedule schedule(addresses, settings, 0);
        QStringList seenTurns, seenChanges;
        qint64 now = 0;
        for (int i = 0; i < count; ++i) {
            // next() and done() have to alternate, with done() given the address that next()
            // returned, or the turn does not move on.
            const BusSchedule::Turn turn = schedule.next(now);
            QVERIFY(turn.atNs >= now);
            seenTurns << QStringLiteral("%1@%2").arg(turn.address).arg(ms(turn.atNs));
            now = turn.atNs + pollMs * NsPerMs;
            // Judged by when the poll ends, not when it was sent: a poll sent at 295 and ending at
            // 305 would succeed with answerFromMs 300.
            const bool failed =
                failing.contains(turn.address) && (answerFromMs < 0 || now < answerFromMs * NsPerMs);
            const BusSchedule::Report report = schedule.done(turn.address, failed, now);
            if (report.change == BusSchedule::Change::BackingOff)
                seenChanges << QStringLiteral("%1: %2 backing off %3 ms")
                                   .arg(ms(now))
                                   .arg(turn.address)
                                   .arg(report.waitNs / NsPerMs);
            else if (report.change == BusSchedule::Change::Returned)
                seenChanges << QStringLiteral("%1: %2 returned").arg(ms(now)).arg(turn.address);
            // Written after done(), so a sweep that ends with the last counted poll leaves a
            // trailing bar in the expected text.
            if (report.sweepDone)
                seenTurns << QStringLiteral("|");
        }
        QCOMPARE(seenTurns.join(u' '), turns);
        QCOMPARE(seenChanges.join(QStringLiteral(", ")), changes);
    }

    // A report for a sensor whose turn it is not changes nothing: the turn stays where it was.
    void reconnectPace()
    {
        fieldlog::ReconnectPace pace;
        // The wait doubles from 5 s and stops at 60, where 80 would come next; the sixth loss
        // shows that it stays there.
        const QList<int> seconds{5, 10, 20, 40, 60, 60};
        for (const int expected : seconds)
            QCOMPARE(pace.lost() / 1000000000, expected);
        // One sound answer over the connection, and the next loss starts from the beginning.
        pace.answered();
        // The second loss gives 10 again, so an answer resets the whole progression and not just
        // one wait.
        QCOMPARE(pace.lost() / 1000000000, 5);
        QCOMPARE(pace.lost() / 1000000000, 10);
    }

    void doneOutOfTurn()
    {
        BusSchedule schedule({1, 2}, ScheduleSettings{}, 0);
        QCOMPARE(schedule.next(0).address, 1);
        // Sensor 2 is last in the list, so had its report been accepted, the sweep would have
        // ended here.
        QVERIFY(!schedule.done(2, true, 5 * NsPerMs).sweepDone);
        QCOMPARE(schedule.next(0).address, 1);
        // Asking again gives the same turn at the same time: next() alone does not advance the
        // schedule.
        QCOMPARE(schedule.next(0).atNs, qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestBusSchedule)
#include "tst_busschedule.moc"
