// The line's one exchange rule: when a transaction closes, what it came to, what it keeps of a
// peer that floods, and how many bytes a reader waits for. Rows are named by the bytes that came
// back; "|" marks where the line split them.
#include "exchange.h"
#include "referencecrc.h"

#include <QTest>

using modbus::Outcome;

Q_DECLARE_METATYPE(modbus::Outcome)
Q_DECLARE_METATYPE(Exchange::Until)

namespace {

constexpr qint64 WrittenAt = 1000000000LL;
constexpr qint64 Deadline = WrittenAt + 1000000000LL;

QByteArray framed(const char *hex)
{
    return withReferenceCrc(QByteArray::fromHex(hex));
}

const QByteArray Poll = framed("010300000002");
const QByteArray PollAnswer = framed("01030409290a28");
const QByteArray FromAddress2 = framed("02030409290a28");
const QByteArray Refusal = framed("018302");

// Bytes that hold no frame anywhere: every position fails its CRC (checked by the test).
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

QList<QByteArray> split(const QByteArray &bytes, qsizetype piece)
{
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        pieces << bytes.mid(at, piece);
    return pieces;
}

// Feeds chunks a millisecond apart until the exchange closes; how many it took.
int feed(Exchange &exchange, const QList<QByteArray> &chunks)
{
    int taken = 0;
    for (const QByteArray &chunk : chunks) {
        if (!exchange.isOpen())
            break;
        exchange.arrive(chunk, WrittenAt + (taken + 1) * 1000000LL);
        ++taken;
    }
    return taken;
}

} // namespace

class TestExchange : public QObject
{
    Q_OBJECT
private slots:
    void closesAtTheFirstDecidingFrame_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<bool>("open");       // still awaiting after every chunk
        QTest::addColumn<int>("taken");       // chunks taken before it closed
        QTest::addColumn<Outcome>("outcome"); // the verdict at the end

        QTest::newRow("010304…|…2ed9 whole answer in two pieces")
            << split(PollAnswer, 5) << false << 2 << Outcome::Normal;
        QTest::newRow("one byte at a time") << split(PollAnswer, 1) << false << 9 << Outcome::Normal;
        QTest::newRow("echo then answer") << QList<QByteArray>{Poll, PollAnswer} << false << 2 << Outcome::Echo;
        QTest::newRow("refusal closes at its fifth byte")
            << split(Refusal + PollAnswer, 5) << false << 1 << Outcome::Exception;
        QTest::newRow("another address decides too")
            << QList<QByteArray>{FromAddress2} << false << 1 << Outcome::WrongAddress;
        QTest::newRow("half an answer waits for the deadline")
            << QList<QByteArray>{PollAnswer.left(6)} << true << 1 << Outcome::Incomplete;
        QTest::newRow("a bad CRC may still be followed by the answer")
            << QList<QByteArray>{PollAnswer.left(7) + "\x00\x00", PollAnswer} << false << 2 << Outcome::StrayBytes;
        QTest::newRow("noise waits") << QList<QByteArray>{noise(40)} << true << 1 << Outcome::WrongCrc;
    }
    void closesAtTheFirstDecidingFrame()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(bool, open);
        QFETCH(int, taken);
        QFETCH(Outcome, outcome);

        Exchange exchange;
        exchange.begin(Poll, WrittenAt, Deadline);
        QCOMPARE(feed(exchange, chunks), taken);
        QCOMPARE(exchange.isOpen(), open);
        QCOMPARE(exchange.decided(), !open);
        exchange.close();
        QCOMPARE(exchange.verdict().outcome, outcome);
    }

    // A peer that talks without end: the exchange keeps what a frame can be twice over, counts the
    // rest, closes (nothing more can mend the verdict), and never calls the flood an answer.
    void floodIsKeptWithinItsBound_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("piece");
        QTest::addColumn<Exchange::Until>("until");
        QTest::addColumn<Outcome>("outcome");

        const QByteArray flood = noise(64 * 1024);
        QTest::newRow("noise in reads of 512") << flood << 512 << Exchange::Until::Decided << Outcome::WrongCrc;
        QTest::newRow("noise byte by byte") << flood.left(4096) << 1 << Exchange::Until::Decided << Outcome::WrongCrc;
        QTest::newRow("zeros: no function runs past a frame")
            << QByteArray(64 * 1024, '\0') << 512 << Exchange::Until::Decided << Outcome::WrongCrc;
        QTest::newRow("answer then noise, listening to the deadline")
            << PollAnswer + flood << 512 << Exchange::Until::Deadline << Outcome::StrayBytes;
    }
    void floodIsKeptWithinItsBound()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, piece);
        QFETCH(Exchange::Until, until);
        QFETCH(Outcome, outcome);

        Exchange exchange;
        exchange.begin(Poll, WrittenAt, Deadline, until);
        feed(exchange, split(bytes, piece));
        QVERIFY(!exchange.isOpen());
        qsizetype kept = 0;
        for (const modbus::Arrival &arrival : exchange.arrivals())
            kept += arrival.bytes.size();
        QCOMPARE(kept, Exchange::KeptLimit);
        QCOMPARE(exchange.received() - exchange.dropped(), kept);
        const modbus::Classification verdict = exchange.verdict();
        QCOMPARE(verdict.outcome, outcome);
        QVERIFY(verdict.answer.size() <= modbus::MaxFrameLength);
    }

    void arrivalsAfterTheCloseDoNotCount()
    {
        Exchange exchange;
        exchange.begin(Poll, WrittenAt, Deadline);
        exchange.arrive(PollAnswer, WrittenAt + 5000000);
        QVERIFY(exchange.decided());
        exchange.arrive(Refusal, WrittenAt + 6000000);
        QCOMPARE(exchange.received(), PollAnswer.size());
        QCOMPARE(exchange.verdict().outcome, Outcome::Normal);
        QCOMPARE(*exchange.verdict().responseTime, 5000000LL);

        exchange.begin(Poll, WrittenAt, Deadline);
        exchange.close();
        exchange.arrive(PollAnswer, WrittenAt + 5000000);
        QCOMPARE(exchange.verdict().outcome, Outcome::NoAnswer);
        QCOMPARE(exchange.deadline(), Deadline);
    }

    // A reader woken by a byte count is woken when a refusal could be whole, then when the answer
    // could, then byte by byte; one that listens to the deadline at every byte.
    void wakesWhenAFrameCouldBeWhole()
    {
        Exchange exchange;
        exchange.begin(Poll, WrittenAt, Deadline);
        QCOMPARE(exchange.bytesToWake(), modbus::ExceptionAnswerLength);
        exchange.arrive(PollAnswer.left(2), WrittenAt + 1);
        QCOMPARE(exchange.bytesToWake(), modbus::ExceptionAnswerLength - 2);
        exchange.arrive(PollAnswer.mid(2, 3), WrittenAt + 2);
        QCOMPARE(exchange.bytesToWake(), int(PollAnswer.size()) - 5);
        exchange.arrive(PollAnswer.mid(5, 3) + "\x00", WrittenAt + 3); // a wrong last byte
        QCOMPARE(exchange.bytesToWake(), 1);

        exchange.begin(Poll, WrittenAt, Deadline, Exchange::Until::Deadline);
        QCOMPARE(exchange.bytesToWake(), 1);
    }

    void noiseHoldsNoFrame()
    {
        // The rows above rely on it: a sound frame by chance would decide them.
        Exchange exchange;
        exchange.begin(Poll, WrittenAt, Deadline);
        exchange.arrive(noise(Exchange::KeptLimit - 1), WrittenAt + 1);
        QVERIFY(exchange.isOpen());
    }
};

QTEST_APPLESS_MAIN(TestExchange)
#include "tst_exchange.moc"
