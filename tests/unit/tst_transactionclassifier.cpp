// The transaction classifier against real frames, one row per outcome and per precedence between
// outcomes. Rows are named by the bytes that came back; "|" marks where the line split them.
#include "referencecrc.h"
#include "transactionclassifier.h"

#include <QTest>
#include <array>

using modbus::Outcome;

Q_DECLARE_METATYPE(modbus::Outcome)

namespace {

constexpr qint64 WrittenAt = 5000000000LL;
constexpr qint64 NoTime = -1;

// A frame as it goes on the line: the bytes, then the CRC low byte first.
QByteArray framed(const char *hex)
{
    return withReferenceCrc(QByteArray::fromHex(hex));
}

// Known frames, checked against the reference CRC below, and the ones built from them.
const QByteArray Poll = QByteArray::fromHex("010300000002c40b");
const QByteArray PollAnswer = QByteArray::fromHex("0103040929" "0a282ed9");
const QByteArray ReadAddress = QByteArray::fromHex("fa0300000001" "9181");
const QByteArray ChangeAddress = QByteArray::fromHex("01060b000002" "0a2f");
const QByteArray WriteSlope = QByteArray::fromHex("02060a082710" "11df");

QString rowName(const QList<QByteArray> &chunks)
{
    QStringList parts;
    for (const QByteArray &chunk : chunks)
        parts << QString::fromLatin1(chunk.toHex());
    return parts.isEmpty() ? QStringLiteral("(nothing)") : parts.join(u'|');
}

QList<modbus::Arrival> arrivals(const QList<QByteArray> &chunks)
{
    // The n-th chunk's last byte is read n milliseconds (in nanoseconds) after the write completed.
    QList<modbus::Arrival> out;
    for (int i = 0; i < chunks.size(); ++i)
        out.append({chunks[i], WrittenAt + (i + 1) * 1000000LL});
    return out;
}

} // namespace

class TestTransactionClassifier : public QObject
{
    Q_OBJECT
private slots:
    void independentCrcAgreesWithDocumentedFrames()
    {
        QCOMPARE(referenceCrc16("123456789"), quint16(0x4B37));
        for (const QByteArray &frame : {Poll, PollAnswer, ReadAddress, ChangeAddress, WriteSlope})
            QCOMPARE(framed(frame.left(frame.size() - 2).toHex().constData()), frame);
    }

    void classify_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("echoed");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("stray");
        QTest::addColumn<qint64>("responseMs"); // from the write's completion, NoTime when none
        QTest::addColumn<int>("exceptionCode");

        auto row = [](const QByteArray &request, const QList<QByteArray> &chunks, Outcome outcome, bool echoed,
                      const QByteArray &answer, const QByteArray &stray, qint64 responseMs, int code = 0) {
            QTest::newRow(qPrintable(rowName(chunks)))
                << request << chunks << outcome << echoed << answer << stray << responseMs << code;
        };
        const QByteArray none;

        // Normal: a poll's answer split by the line, the answer's last byte decides the time.
        row(Poll, {PollAnswer.left(4), PollAnswer.mid(4)}, Outcome::Normal, false, PollAnswer, none, 2);
        // A read through 250 is answered from the sensor's own address.
        const QByteArray fromFive = framed("0503020005");
        row(ReadAddress, {fromFive}, Outcome::Normal, false, fromFive, none, 1);
        // A write's answer is the request itself.
        row(ChangeAddress, {ChangeAddress}, Outcome::Normal, false, ChangeAddress, none, 1);

        row(Poll, {}, Outcome::NoAnswer, false, none, none, NoTime);
        row(Poll, {PollAnswer.left(5)}, Outcome::Incomplete, false, PollAnswer.left(5), none, 1);
        // A sound read answer with one register where two were asked.
        const QByteArray oneWord = framed("0103020929");
        row(Poll, {oneWord}, Outcome::Incomplete, false, oneWord, none, 1);
        // An exception's own length: two bytes of it are too few, five with a bad CRC are wrong.
        row(Poll, {QByteArray::fromHex("0183")}, Outcome::Incomplete, false, QByteArray::fromHex("0183"), none, 1);
        row(Poll, {QByteArray::fromHex("0183020000")}, Outcome::WrongCrc, false,
            QByteArray::fromHex("0183020000"), none, 1);

        QByteArray badCrc = PollAnswer;
        badCrc[8] = char(0xD8);
        row(Poll, {badCrc}, Outcome::WrongCrc, false, badCrc, none, 1);

        const QByteArray fromTwo = framed("02030409290a28");
        row(Poll, {fromTwo}, Outcome::WrongAddress, false, fromTwo, none, 1);
        // Only a read through 250 may be answered by anyone: a write to 2 answered by 1 is not.
        const QByteArray slopeFromOne = framed("01060a082710");
        row(WriteSlope, {slopeFromOne}, Outcome::WrongAddress, false, slopeFromOne, none, 1);
        const QByteArray inputRegisters = framed("01040409290a28");
        row(Poll, {inputRegisters}, Outcome::WrongFunction, false, inputRegisters, none, 1);

        const QByteArray illegalAddress = framed("018302");
        row(Poll, {illegalAddress}, Outcome::Exception, false, illegalAddress, none, 1, 2);
        const QByteArray deviceFailure = framed("028604");
        row(WriteSlope, {deviceFailure}, Outcome::Exception, false, deviceFailure, none, 1, 4);
        // An exception outranks the stray bytes around it.
        row(Poll, {QByteArray::fromHex("00"), illegalAddress}, Outcome::Exception, false, illegalAddress,
            QByteArray::fromHex("00"), 2, 2);

        // An echoing adapter: the request first, then the answer.
        row(Poll, {Poll, PollAnswer}, Outcome::Echo, true, PollAnswer, none, 2);
        row(ChangeAddress, {ChangeAddress + ChangeAddress}, Outcome::Echo, true, ChangeAddress, none, 1);
        // The echo alone: the sensor said nothing.
        row(Poll, {Poll}, Outcome::NoAnswer, true, none, none, NoTime);
        // A fault after the echo is the outcome; the echo is only noted.
        row(Poll, {Poll, PollAnswer.left(6)}, Outcome::Incomplete, true, PollAnswer.left(6), none, 2);
        row(ReadAddress, {ReadAddress, illegalAddress}, Outcome::Exception, true, illegalAddress, none, 2, 2);

        row(Poll, {QByteArray::fromHex("ff00"), PollAnswer}, Outcome::StrayBytes, false, PollAnswer,
            QByteArray::fromHex("ff00"), 2);
        row(Poll, {PollAnswer + QByteArray::fromHex("00")}, Outcome::StrayBytes, false, PollAnswer,
            QByteArray::fromHex("00"), 1);
        // A write's answer followed by noise is not taken for an echo.
        row(ChangeAddress, {ChangeAddress, QByteArray::fromHex("0106")}, Outcome::StrayBytes, false, ChangeAddress,
            QByteArray::fromHex("0106"), 1);
        // Two sensors answering the read through 250, one after the other.
        const QByteArray fromSeven = framed("0703020007");
        row(ReadAddress, {fromFive, fromSeven}, Outcome::StrayBytes, false, fromFive, fromSeven, 1);
    }
    void classify()
    {
        QFETCH(QByteArray, request);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(Outcome, outcome);
        QFETCH(bool, echoed);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, stray);
        QFETCH(qint64, responseMs);
        QFETCH(int, exceptionCode);

        const modbus::Classification result = modbus::classify(request, WrittenAt, arrivals(chunks));
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.echoed, echoed);
        QCOMPARE(result.answer.toHex(), answer.toHex());
        QCOMPARE(result.stray.toHex(), stray.toHex());
        QCOMPARE(result.responseTime.value_or(NoTime * 1000000) / 1000000, responseMs);
        QCOMPARE(int(result.exceptionCode), exceptionCode);
    }

    // The answer that came after the transaction was closed: still recognised, and its time tells the
    // operator how long the timeout would have had to be.
    void lateAnswer()
    {
        const QList<modbus::Arrival> late = {{PollAnswer, WrittenAt + 1500000000LL}};
        const modbus::Classification result = modbus::classifyLate(Poll, WrittenAt, late);
        QCOMPARE(result.outcome, Outcome::Late);
        QCOMPARE(result.answer, PollAnswer);
        QCOMPARE(result.responseTime.value_or(0), 1500000000LL);

        const modbus::Classification noise = modbus::classifyLate(Poll, WrittenAt, {{"\xff", WrittenAt + 7}});
        QCOMPARE(noise.outcome, Outcome::Late);
        QCOMPARE(noise.answer.toHex(), QByteArray("ff"));
    }
};

QTEST_GUILESS_MAIN(TestTransactionClassifier)
#include "tst_transactionclassifier.moc"
