// The listener's core without a port: reads given with their times, as a pty or a USB adapter hands
// them over, cut into frames, paired and judged, and tallied per address. Frames carry their CRC
// from the tests' own reference, so no expected frame comes from the code under test.
#include "buslistener.h"
#include "pcapfile.h"
#include "referencecrc.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstring>

namespace {

using listening::BusListener;
using listening::FrameCutter;
using listening::Heard;
using listening::HeardExchange;
using listening::HeardFrame;
using listening::HeardKind;

// Read times are given in milliseconds but the cutter and listener take nanoseconds, so "5 ..."
// becomes 5000000.
constexpr qint64 NsPerMs = 1000000;

// One read: "MS HEX|HEX...", each frame's hex followed by "+" for its right CRC, "!" for a wrong one,
// or nothing for the bytes as written.
struct Read
{
    // The step's own number, not a clock reading. Times within a test never go backwards, which
    // lets a row spell out a silence just by its numbers.
    qint64 atNs = 0;
    // What one feed call receives: the step's frames joined with nothing between them, so "A|B" is
    // a single read holding both.
    QByteArray bytes;
    QList<QByteArray> frames; // as the step wrote them
};

// Builds one frame from its notation. The marker has to be the last character, and without one the
// bytes go through untouched, which is how truncated frames, noise and frames that already hold
// their CRC are written.
QByteArray frameOf(QString text)
{
    text = text.trimmed();
    const bool good = text.endsWith(u'+');
    const bool bad = text.endsWith(u'!');
    if (good || bad)
        text.chop(1);
    QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    if (good)
        return withReferenceCrc(bytes);
    if (bad) {
        // XOR with 0x5A5A changes both CRC bytes whatever the right value is, so the result can
        // never match by accident. The low byte goes first, as Modbus RTU sends it.
        const quint16 wrong = quint16(referenceCrc16(bytes) ^ 0x5A5A);
        return bytes.append(char(wrong & 0xFF)).append(char(wrong >> 8));
    }
    return bytes;
}

// Everything before the first space is the time and everything after it is frames split at "|". "5
// 01030409290A28!|010300000002+" thus gives one read at 5 ms with two frames, numbered 0 and 1 for
// the expectations.
QList<Read> readsOf(const QStringList &steps)
{
    QList<Read> reads;
    for (const QString &step : steps) {
        Read read;
        read.atNs = step.section(u' ', 0, 0).toLongLong() * NsPerMs;
        for (const QString &frame : step.section(u' ', 1).split(u'|')) {
            read.frames << frameOf(frame);
            read.bytes += read.frames.last();
        }
        reads << read;
    }
    return reads;
}

// Both flags can be set at once: a single-register write and its answer are the same bytes, so the
// cutter cannot tell them apart and the text is "RA". With neither flag set the frame is a broken
// one.
QString frameText(const HeardFrame &frame)
{
    const QString kind = frame.request && frame.answer ? QStringLiteral("RA")
                         : frame.request              ? QStringLiteral("R")
                         : frame.answer               ? QStringLiteral("A")
                                                      : QStringLiteral("-");
    return kind + u' ' + QString::fromLatin1(frame.bytes.toHex(' '));
}

QString kindText(HeardKind kind)
{
    switch (kind) {
    case HeardKind::Exchange:
        return QStringLiteral("exchange");
    case HeardKind::Late:
        return QStringLiteral("late");
    case HeardKind::Unasked:
        return QStringLiteral("unasked");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can still
    // warn when a new kind is left out.
    return QString();
}

// "exchange 1 ok", with the exception code for an exception.
QString exchangeText(const HeardExchange &exchange)
{
    // The address is what HeardExchange::address() returns. For an exchange the rows expect the
    // address that was asked: 250 when 7 answers through 250, and 1 when 2 answers instead of 1.
    QString text = kindText(exchange.kind) + u' ' + QString::number(exchange.address()) + u' ' +
                   fieldlog::outcomeKey(exchange.classification.outcome);
    if (exchange.classification.outcome == modbus::Outcome::Exception)
        text += u' ' + QString::number(exchange.classification.exceptionCode);
    return text;
}

// "1: 2 requests, 1 answers, ok 1, no_answer 1"
QString tallyText(int address, const listening::AddressTally &tally)
{
    // Outcomes follow in enum order and zero counts are left out, so the text does not show which
    // came first. A poll that fails and then one that succeeds still reads "ok 1, no_answer 1".
    QString text = QStringLiteral("%1: %2 requests, %3 answers").arg(address).arg(tally.counts.requests).arg(tally.answers);
    for (int outcome = 0; outcome < fieldlog::OutcomeCount; ++outcome)
        if (tally.counts.outcomes[std::size_t(outcome)])
            text += QStringLiteral(", %1 %2")
                        .arg(fieldlog::outcomeKey(modbus::Outcome(outcome)))
                        .arg(tally.counts.outcomes[std::size_t(outcome)]);
    return text;
}

// A read of two registers from 0 at address 1, eight bytes with the CRC. Its answer below carries
// 0x0929 and 0x0A28 and is nine bytes long.
const QString Poll = QStringLiteral("010300000002+");
const QString PollAnswer = QStringLiteral("01030409290A28+");

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data. QFETCH finds a
// column by its name and type, so the local variables have to match the addColumn calls.
class TestBusListener : public QObject
{
    Q_OBJECT

private slots:
    // Frames cut from the reads; the listening ends after the last read.
    void cutting_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<QStringList>("frames"); // "R", "A", "RA" or "-" (broken), then the frame's step

        QTest::newRow("010300000002 then its answer, two reads")
            << 9600 << QStringList{"0 " + Poll, "5 " + PollAnswer} << QStringList{"R 0.0", "A 1.0"};
        QTest::newRow("request and answer in one lump")
            << 9600 << QStringList{"0 " + Poll + "|" + PollAnswer} << QStringList{"R 0.0", "A 0.1"};
        // The answer with its CRC already in place, so that it can be split at any byte. The
        // pieces then go through raw(), which adds no marker and so no second CRC.
        const QByteArray answer = frameOf(PollAnswer);
        const auto raw = [](int ms, const QByteArray &bytes) {
            return QStringLiteral("%1 %2").arg(ms).arg(QString::fromLatin1(bytes.toHex()));
        };
        // The first lump is 01 03 04 09 and the second the other five bytes. At 9600 baud 16 ms is
        // far longer than the 3.5 characters that separate frames in Modbus RTU, yet the frame
        // must stay whole, because adapters deliver late.
        QTest::newRow("answer in two lumps 16 ms apart")
            << 9600 << QStringList{"0 " + Poll, raw(4, answer.left(4)), raw(20, answer.mid(4))}
            << QStringList{"R 0.0", "A 1-2"};
        QStringList byteByByte{"0 " + Poll};
        // Integer division puts two bytes in each millisecond, about the pace of 19200 baud: the
        // nine bytes arrive at 3, 3, 4, 4, 5, 5, 6, 6 and 7 ms. They are reads 1 to 9, hence the
        // expected "A 1-9".
        for (qsizetype at = 0; at < answer.size(); ++at)
            byteByByte << raw(int(3 + at / 2), answer.mid(at, 1));
        QTest::newRow("answer byte by byte at 19200")
            << 19200 << byteByByte << QStringList{"R 0.0", QStringLiteral("A 1-%1").arg(answer.size())};
        // No silence follows the broken answer, so the cutter has to find where it ends from the
        // bytes alone, without swallowing the request behind it.
        QTest::newRow("answer under a wrong CRC, the next request in the same lump")
            << 9600 << QStringList{"0 " + Poll, "5 01030409290A28!|" + Poll} << QStringList{"R 0.0", "- 1.0", "R 1.1"};
        // Five of the nine bytes arrive and then nothing for 995 ms. The fragment must come out by
        // itself and not be joined to the next request.
        QTest::newRow("truncated answer, silence, the next request")
            << 9600 << QStringList{"0 " + Poll, "5 0103040929", "1000 " + Poll} << QStringList{"R 0.0", "- 1.0", "R 2.0"};
        QTest::newRow("noise before a request")
            << 9600 << QStringList{"0 FF00|" + Poll} << QStringList{"- 0.0", "R 0.1"};
        // Each copy is "RA" even though one asked and one answered. Deciding which is which is
        // left to the pairing, tested further down.
        QTest::newRow("0106000A0064: a write and its copy")
            << 9600 << QStringList{"0 0106000A0064+", "8 0106000A0064+"} << QStringList{"RA 0.0", "RA 1.0"};
        QTest::newRow("exception after a read")
            << 9600 << QStringList{"0 010300200001+", "6 018302+"} << QStringList{"R 0.0", "A 1.0"};
        // Here request and answer share a function code but differ in length, 13 and 8 bytes with
        // the CRC, so each gets a single role.
        QTest::newRow("0110: a multiple write and its answer")
            << 9600 << QStringList{"0 011000000002040001000A+|011000000002+"} << QStringList{"R 0.0", "A 0.1"};
        // The function code gives no known length, so the silence before the next read is what
        // closes this frame.
        QTest::newRow("unknown function, silence, a request")
            << 9600 << QStringList{"0 0142AABB", "100 " + Poll} << QStringList{"- 0.0", "R 1.0"};
        // Nothing follows that could complete or end the fragment, so it can only come out through
        // finish().
        QTest::newRow("bytes left when the listening ends") << 9600 << QStringList{"0 010304"} << QStringList{"- 0.0"};
    }

    void cutting()
    {
        QFETCH(int, baud);
        QFETCH(QStringList, reads);
        QFETCH(QStringList, frames);

        const QList<Read> given = readsOf(reads);
        // "1-2": the bytes of reads 1 and 2 together; "1.0": read 1's first frame.
        QStringList expected;
        for (const QString &frame : frames) {
            // The kind is cut off first. A broken frame's "-" is therefore not mistaken for the
            // dash of a range such as "1-2".
            const QString where = frame.section(u' ', 1);
            QByteArray bytes;
            if (where.contains(u'-')) {
                // Both ends count, so "1-2" joins reads 1 and 2.
                for (int read = where.section(u'-', 0, 0).toInt(); read <= where.section(u'-', 1).toInt(); ++read)
                    bytes += given[read].bytes;
            } else {
                bytes = given[where.section(u'.', 0, 0).toInt()].frames[where.section(u'.', 1).toInt()];
            }
            expected << frame.section(u' ', 0, 0) + u' ' + QString::fromLatin1(bytes.toHex(' '));
        }

        FrameCutter cutter(baud);
        QStringList cut;
        for (const Read &read : given)
            for (const HeardFrame &frame : cutter.feed(read.bytes, read.atNs))
                cut << frameText(frame);
        // Needed for the bytes the cutter still holds after the last read. Without it the row that
        // ends on a fragment would come out empty.
        for (const HeardFrame &frame : cutter.finish())
            cut << frameText(frame);
        QCOMPARE(cut, expected);
    }

    // However the reads split a stream of whole frames, back to back and with no silence between
    // them, the same frames come out; and whatever the bytes, every one comes out once, in order.
    void chunking_data()
    {
        QTest::addColumn<int>("chunk"); // bytes per read; 0: sizes drawn from the seed
        QTest::addColumn<quint32>("seed");
        for (const int chunk : {1, 2, 3, 5, 7, 16, 64})
            QTest::newRow(qPrintable(QStringLiteral("%1 bytes a read").arg(chunk))) << chunk << quint32(1);
        for (const quint32 seed : {1u, 2u, 3u, 42u})
            QTest::newRow(qPrintable(QStringLiteral("reads of random sizes, seed %1").arg(seed))) << 0 << seed;
    }

    void chunking()
    {
        QFETCH(int, chunk);
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        // Splits a stream by the row's rule: fixed pieces, or 1 to 20 bytes drawn from the seed.
        // mid() stops at the end of the stream, so the last piece may be shorter than its size.
        const auto reads = [&](const QByteArray &stream) {
            QList<QByteArray> pieces;
            for (qsizetype at = 0; at < stream.size();) {
                const qsizetype size = chunk > 0 ? chunk : 1 + random.bounded(20);
                pieces << stream.mid(at, size);
                at += size;
            }
            return pieces;
        };

        // Requests, answers, exceptions and writes from several addresses, 82 bytes in all. Even
        // 64 bytes a read splits a frame: the eighth covers bytes 59 to 66.
        const QList<QByteArray> frames{frameOf(Poll), frameOf(PollAnswer), frameOf(QStringLiteral("020300200001+")),
                                       frameOf(QStringLiteral("028302+")), frameOf(QStringLiteral("0106000A0064+")),
                                       frameOf(QStringLiteral("0106000A0064+")),
                                       frameOf(QStringLiteral("011000000002040001000A+")),
                                       frameOf(QStringLiteral("011000000002+")), frameOf(QStringLiteral("FA0300000001+")),
                                       frameOf(QStringLiteral("0703020007+"))};
        FrameCutter cutter(9600);
        QList<QByteArray> cut;
        qint64 at = 0;
        for (const QByteArray &read : reads(frames.join()))
            for (const HeardFrame &frame : cutter.feed(read, at += 100000)) // 0.1 ms: no silence
                cut << frame.bytes;
        for (const HeardFrame &frame : cutter.finish())
            cut << frame.bytes;
        // The list is compared, not just the joined bytes, so a frame cut in two or two frames run
        // together fails.
        QCOMPARE(cut, frames);

        QByteArray noise(4096, Qt::Uninitialized);
        // The fixed-size rows draw nothing before this point and share seed 1, so they all get the
        // same noise and differ only in how it is split.
        for (char &byte : noise)
            byte = char(random.bounded(256));
        FrameCutter noiseCutter(9600);
        QByteArray out;
        for (const QByteArray &read : reads(noise))
            for (const HeardFrame &frame : noiseCutter.feed(read, at += 5000000))
                out += frame.bytes;
        for (const HeardFrame &frame : noiseCutter.finish())
            out += frame.bytes;
        // Only the joined bytes are compared, since random data has no right frame borders. A
        // lost, repeated or reordered byte still shows.
        QCOMPARE(out, noise);
    }

    // Pairs and outcomes, and the tally per address, with the listener ticked a second after the
    // last read so that an open request times out.
    void pairing_data()
    {
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<QStringList>("exchanges");
        QTest::addColumn<QStringList>("tallies");
        QTest::addColumn<bool>("ticks"); // the listener ticked before each read, as the programs do

        QTest::newRow("010300000002: answered")
            << QStringList{"0 " + Poll, "6 " + PollAnswer} << QStringList{"exchange 1 ok"}
            << QStringList{"1: 1 requests, 1 answers, ok 1"} << true;
        // The tick at 1100 ms closes the first poll before the second is fed, so the answer at
        // 1105 ms belongs to the second one alone.
        QTest::newRow("no answer, then the next poll answered")
            << QStringList{"0 " + Poll, "1100 " + Poll, "1105 " + PollAnswer}
            << QStringList{"exchange 1 no_answer", "exchange 1 ok"}
            << QStringList{"1: 2 requests, 1 answers, ok 1, no_answer 1"} << true;
        // A late answer is counted twice over: it is one of the address's answers and also an
        // outcome of its own, beside the no_answer its request already got.
        QTest::newRow("an answer after the timeout is late")
            << QStringList{"0 " + Poll, "1200 " + PollAnswer} << QStringList{"exchange 1 no_answer", "late 1 late"}
            << QStringList{"1: 1 requests, 1 answers, no_answer 1, late 1"} << true;
        // A frame with a wrong CRC settles the request but is not counted as an answer from the
        // address.
        QTest::newRow("a wrong CRC")
            << QStringList{"0 " + Poll, "6 01030409290A28!"} << QStringList{"exchange 1 bad_crc"}
            << QStringList{"1: 1 requests, 0 answers, bad_crc 1"} << true;
        QTest::newRow("a short answer, the next poll after a silence")
            << QStringList{"0 " + Poll, "6 0103040929", "500 " + Poll, "506 " + PollAnswer}
            << QStringList{"exchange 1 incomplete", "exchange 1 ok"}
            << QStringList{"1: 2 requests, 1 answers, ok 1, incomplete 1"} << true;
        QTest::newRow("exception 02")
            << QStringList{"0 010300200001+", "6 018302+"} << QStringList{"exchange 1 exception 2"}
            << QStringList{"1: 1 requests, 1 answers, exception 1"} << true;
        // The outcome goes to the address that was asked and the answer to the one that sent it,
        // so a single exchange touches two tallies.
        QTest::newRow("an answer from address 2")
            << QStringList{"0 " + Poll, "6 02030409290A28+"} << QStringList{"exchange 1 wrong_address"}
            << QStringList{"1: 1 requests, 0 answers, wrong_address 1", "2: 0 requests, 1 answers"} << true;
        // An unasked frame adds to its sender's answers but leaves no outcome in the tally, as
        // there was no request to judge.
        QTest::newRow("an answer nobody asked for")
            << QStringList{"0 " + PollAnswer} << QStringList{"unasked 1 stray_bytes"}
            << QStringList{"1: 0 requests, 1 answers"} << true;
        // Any address may answer a request to 250, so 7 is no wrong address here. The ok stays
        // with 250 and the answer goes to 7.
        QTest::newRow("FA0300000001: the address through 250")
            << QStringList{"0 FA0300000001+", "5 0703020007+"} << QStringList{"exchange 250 ok"}
            << QStringList{"7: 0 requests, 1 answers", "250: 1 requests, 0 answers, ok 1"} << true;
        QTest::newRow("two addresses in turn, one silent")
            << QStringList{"0 " + Poll, "5 " + PollAnswer, "100 020300000002+", "1200 " + Poll, "1206 " + PollAnswer}
            << QStringList{"exchange 1 ok", "exchange 2 no_answer", "exchange 1 ok"}
            << QStringList{"1: 2 requests, 2 answers, ok 2", "2: 1 requests, 0 answers, no_answer 1"} << true;
        // Two identical "RA" frames: the first is taken as the request because none is open, the
        // second as its answer.
        QTest::newRow("a write answered by its copy, in one lump")
            << QStringList{"0 0106000A0064+|0106000A0064+"} << QStringList{"exchange 1 ok"}
            << QStringList{"1: 1 requests, 1 answers, ok 1"} << true;
        // The noise is reported under 255, its first byte, but that address gets no tally, since
        // no whole frame came from it.
        QTest::newRow("noise after a request closed unanswered is no late answer")
            << QStringList{"0 " + Poll, "1200 FF00"} << QStringList{"exchange 1 no_answer", "unasked 255 stray_bytes"}
            << QStringList{"1: 1 requests, 0 answers, no_answer 1"} << true;
        // With no tick before it, the read at 1500 ms is what closes the first poll. The five
        // bytes that came in time must still make it incomplete, not no_answer.
        QTest::newRow("a short answer in time, the next poll after the timeout, no tick between")
            << QStringList{"0 " + Poll, "6 0103040929", "1500 " + Poll, "1506 " + PollAnswer}
            << QStringList{"exchange 1 incomplete", "exchange 1 ok"}
            << QStringList{"1: 2 requests, 1 answers, ok 1, incomplete 1"} << false;
        QTest::newRow("a request and its answer in one lump")
            << QStringList{"0 " + Poll + "|" + PollAnswer} << QStringList{"exchange 1 ok"}
            << QStringList{"1: 1 requests, 1 answers, ok 1"} << true;
    }

    void pairing()
    {
        QFETCH(QStringList, reads);
        QFETCH(QStringList, exchanges);
        QFETCH(QStringList, tallies);
        QFETCH(bool, ticks);

        BusListener listener(9600, 1000);
        QList<HeardExchange> heard;
        qint64 last = 0;
        for (const Read &read : readsOf(reads)) {
            // A tick comes before the read of the same time, so a request that has run out is
            // closed before the new bytes are judged. In the other order an answer at 1200 ms
            // could still be matched to it.
            if (ticks)
                heard += listener.tick(read.atNs).exchanges;
            heard += listener.feed(read.bytes, read.atNs).exchanges;
            last = read.atNs;
        }
        // Done in every row, even those without ticks between reads: 1100 ms is past the
        // listener's 1000, so a request still open is closed as timed out. finish() then hands
        // over what is left.
        heard += listener.tick(last + 1100 * NsPerMs).exchanges;
        heard += listener.finish().exchanges;

        QStringList got;
        for (const HeardExchange &exchange : heard) {
            got << exchangeText(exchange);
            // A whole answer is timed from the request's last byte to its own.
            const modbus::Classification &result = exchange.classification;
            // Timeouts and partial answers have no complete answer to time, and late or unasked
            // frames have no open request to time from, so they are left out.
            if (exchange.kind == HeardKind::Exchange && modbus::decidedByWholeFrame(result.outcome)) {
                QVERIFY(result.responseTime);
                QCOMPARE(*result.responseTime, exchange.arrivals.last().at - exchange.requestNs);
            }
        }
        QCOMPARE(got, exchanges);
        QStringList counted;
        // The tallies must come in ascending address order, whichever was heard first: 250 is
        // asked before 7 answers, yet 7 is listed first.
        for (const auto &[address, tally] : listener.tallies())
            counted << tallyText(address, tally);
        QCOMPARE(counted, tallies);
    }

    // Response times in the tally, from the reads' own times.
    void responseTimes_data()
    {
        QTest::addColumn<QList<int>>("delaysMs");
        // The largest delay is neither first nor last, so the last value (3), the maximum (7) and
        // the mean (15 / 3 = 5) all differ and cannot stand in for one another.
        QTest::newRow("5 7 3") << QList<int>{5, 7, 3};
        QTest::newRow("12") << QList<int>{12};
        QTest::newRow("40 2") << QList<int>{40, 2};
    }

    void responseTimes()
    {
        QFETCH(QList<int>, delaysMs);
        BusListener listener(9600);
        qint64 at = 0;
        for (const int delay : delaysMs) {
            listener.feed(frameOf(Poll), at);
            listener.feed(frameOf(PollAnswer), at + delay * NsPerMs);
            // The step is longer than any delay in the rows, so each answer arrives before the
            // next poll goes out.
            at += 500 * NsPerMs;
        }
        const fieldlog::SensorTally &counts = listener.tallies().at(1).counts;
        double sum = 0;
        for (const int delay : delaysMs)
            sum += delay;
        QCOMPARE(*counts.lastResponseMs, double(delaysMs.last()));
        QCOMPARE(*counts.maxResponseMs, double(*std::max_element(delaysMs.begin(), delaysMs.end())));
        QCOMPARE(*counts.meanResponseMs(), sum / delaysMs.size());
        // Both registers hold hundredths: 0x0929 is 2345, so 23.45 %, and 0x0A28 is 2600, so 26.00
        // ℃.
        QCOMPARE(*counts.lastMoisturePercent, 0x0929 / 100.0);
        QCOMPARE(*counts.lastTemperatureC, 0x0A28 / 100.0);
    }

    // The capture's bytes as libpcap defines them, read back field by field.
    void pcapPacket_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<qint64>("unixNs");
        // The last three digits are below a microsecond and are dropped, not rounded: 1700000000 s
        // and 123456 µs remain.
        QTest::newRow("010300000002c40b at 1700000000.123456") << frameOf(Poll) << qint64(1700000000123456789);
        QTest::newRow("018302c0f1 at 0.000001") << frameOf(QStringLiteral("018302+")) << qint64(1000);
    }

    void pcapPacket()
    {
        QFETCH(QByteArray, frame);
        QFETCH(qint64, unixNs);
        // Reads in the machine's own byte order, which pcap allows because the magic number tells
        // a reader the order. The memcpy also avoids an unaligned access.
        const auto word = [](const QByteArray &bytes, int at) {
            quint32 value = 0;
            std::memcpy(&value, bytes.constData() + at, 4);
            return value;
        };
        const QByteArray header = listening::pcap::fileHeader();
        // Checked first, because the read at offset 20 below needs all 24 bytes.
        QCOMPARE(header.size(), 24);
        // This magic also says that the packets' second time field counts microseconds, which the
        // check at offset 4 relies on.
        QCOMPARE(word(header, 0), 0xA1B2C3D4u);
        QCOMPARE(word(header, 20), 147u);
        const QByteArray packet = listening::pcap::packet(frame, unixNs);
        QCOMPARE(word(packet, 0), quint32(unixNs / 1000000000));
        QCOMPARE(word(packet, 4), quint32(unixNs / 1000 % 1000000));
        // The captured length, followed by the length on the line. They are equal because a frame
        // is stored whole.
        QCOMPARE(word(packet, 8), quint32(frame.size()));
        QCOMPARE(word(packet, 12), quint32(frame.size()));
        // The frame follows the 16-byte record header unchanged, with its CRC.
        QCOMPARE(packet.mid(16), frame);
    }
};

// A core application without a GUI is enough here. The .moc include has to stay below, since the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBusListener)
#include "tst_buslistener.moc"
