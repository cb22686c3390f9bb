// The 说明 column: what each frame means for this sensor, and the rows one transaction makes in
// the traffic log. Rows are named by the frame.
#include "framedescriber.h"
#include "trafficrow.h"
#include "traffictexts.h"

#include <QTest>

using modbus::Outcome;

namespace {

// Reads two registers starting at register 0 of address 1: 01 is the address, 03 the function,
// 0000 the start, 0002 the count, and c40b the CRC.
const QByteArray Poll = QByteArray::fromHex("010300000002c40b");
// After the length byte 04 come 0x0929 = 2345, shown as 23.45 % moisture, and 0x0A28 = 2600, shown
// as 26.00 ℃.
const QByteArray PollAnswer = QByteArray::fromHex("01f5de9f4059e42a2d");

} // namespace

class TestFrameDescriber : public QObject
{
    Q_OBJECT
private slots:
    void requests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("text");
        // The hex text doubles as the row's tag, so a failing row names its frame.
        const auto row = [](const char *hex, const char *text) {
            QTest::newRow(hex) << QByteArray::fromHex(hex) << QString::fromUtf8(text);
        };
        row("010300000002c40b", "读 地址 1 寄存器 0 起 2 个");
        row("02030002000125f9", "读 地址 2 寄存器 2 起 1 个");
        // Address 0xFA = 250 gets its own wording without a register range, although the frame is
        // laid out like an ordinary read.
        row("fa03000000019181", "读地址（经地址 250，任何地址的传感器都应答）");
        // Written registers are printed in hex, read ones in decimal. The value is decimal: 0x0309
        // = 3 × 256 + 9 = 777.
        row("0135234bdc58e0b7", "写 地址 1 寄存器 0x0A04 = 777");
        row("02060a08271011df", "写 地址 2 寄存器 0x0A08 = 10000");
        // A write to register 0x0B00 is worded as an address change: the old address is the
        // frame's first byte, the new one the value 0x0005.
        row("01060b0000054bed", "改地址 1 → 5");
        // Function 0x10 and, below, a frame cut after two bytes must give an empty text, not a
        // partial one.
        row("0110000000", "");
        row("0103", "");
    }
    void requests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, text);
        QCOMPARE(framedescriber::describeRequest(request), text);
    }

    void answers_data()
    {
        // A read answer carries values but no register numbers, so the request has to come along
        // to say what they are.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *request, const char *answer, const char *text) {
            QTest::newRow(answer) << QByteArray::fromHex(request) << QByteArray::fromHex(answer)
                                  << QString::fromUtf8(text);
        };
        // Both values are hundredths. In the row after this one 0x7531 = 30001 stays positive as
        // moisture, while 0xFF9C = 65436 becomes 65436 − 65536 = −100, hence -01.00 ℃.
        row("010300000002c40b", "01f5de9f4059e42a2d", "水分 23.45 %  温度 26.00 ℃");
        // No sign rule for moisture; temperature above 30000 is negative.
        row("010300000002c40b", "01a93c9b5c2b3ae793", "水分 300.01 %  温度 -01.00 ℃");
        // One register asked for gives moisture alone. This request has no CRC, so the text must
        // not depend on one being there.
        row("010300000001", "01030209297fca", "水分 23.45 %");
        // Register 2 is neither moisture nor temperature, so 0x3039 is printed unscaled as 12345.
        row("02030002000125f9", "02030230392856", "寄存器 2 = 12345");
        // The answer comes from address 5 although 250 was asked, and must still be decoded.
        row("fa03000000019181", "05030200058987", "传感器地址 5");
        // Function 0x83 is 0x03 with its top bit set, the mark of an exception; the next byte is
        // the code.
        row("010300000002c40b", "018302c0f1", "异常 02 非法数据地址");
        row("010300000002c40b", "01830180f0", "异常 01 非法功能");
        // A code without a known name is shown as its number alone.
        row("010300000002c40b", "01830700f2", "异常 07");
        // A write is confirmed by the same bytes, so only the function called tells "change" from
        // "changed".
        row("01060b0000054bed", "01060b0000054bed", "地址已改为 5");
        row("0135234bdc58e0b7", "0135234bdc58e0b7", "已写入 地址 1 寄存器 0x0A04 = 777");
    }
    void answers()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QFETCH(QString, text);
        // The answer goes first and the request second, the reverse of the columns. Both are
        // QByteArray, so a swap would still compile.
        QCOMPARE(framedescriber::describeAnswer(answer, request), text);
    }

    void outcomeTexts_data()
    {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        // The code matters to the exception rows only; the others pass 0.
        const auto row = [](const char *tag, Outcome o, int code, const char *name, const char *hint) {
            QTest::newRow(tag) << o << code << QString::fromUtf8(name) << QString::fromUtf8(hint);
        };
        row("normal", Outcome::Normal, 0, "正常", "");
        row("no answer", Outcome::NoAnswer, 0, "无应答", "检查 A/B 接线、波特率、设备地址和供电");
        row("incomplete", Outcome::Incomplete, 0, "应答不全", "线路干扰或波特率不符");
        row("crc", Outcome::WrongCrc, 0, "校验错误", "线路干扰、接地或终端电阻");
        row("address", Outcome::WrongAddress, 0, "地址不符", "总线上有其他设备或地址设置错误");
        row("function", Outcome::WrongFunction, 0, "功能码不符", "总线上有其他设备或地址设置错误");
        row("echo", Outcome::Echo, 0, "回显", "适配器回显发送的数据，勾选 工具 → 通讯选项 → 去除回显");
        row("stray", Outcome::StrayBytes, 0, "多余字节", "");
        row("late", Outcome::Late, 0, "迟到应答", "延长应答超时");
        row("exception 02", Outcome::Exception, 2, "异常应答 02",
            "传感器没有这个寄存器，检查起始地址和数据长度");
        // The name shows the code as two hex digits, so 10 becomes 0A.
        row("exception 0a from a gateway", Outcome::Exception, 10, "异常应答 0A",
            "检查网关的串口设置和地址转发");
        row("exception 0b from a gateway", Outcome::Exception, 11, "异常应答 0B",
            "检查网关串口的波特率和其后的传感器");
        // An unknown code falls back to a general hint, which prints the number in decimal.
        row("exception 07", Outcome::Exception, 7, "异常应答 07", "传感器返回了未定义的异常码 7");
    }
    void outcomeTexts()
    {
        QFETCH(Outcome, outcome);
        QFETCH(int, code);
        QFETCH(QString, name);
        QFETCH(QString, hint);
        QCOMPARE(traffictexts::outcomeName(outcome, quint8(code)), name);
        QCOMPARE(traffictexts::outcomeHint(outcome, quint8(code)), hint);
    }

    // One row per frame: the request, an echo apart, the answer with its response time.
    void rowsOfATransaction()
    {
        Transaction t;
        t.startNs = 2'000'000'000;
        t.time = QDateTime(QDate(2026, 12, 15), QTime(9, 30, 0, 100), Qt::UTC);
        t.request = Poll;
        t.writtenAtNs = t.startNs;
        // Arrival times are absolute, on the same scale as startNs, while responseTime below is
        // relative to the start.
        t.arrivals = {{Poll, t.startNs + 1'000'000}, {PollAnswer, t.startNs + 12'340'000}};
        // The classification is filled in by hand, so this tests the making of rows apart from the
        // judging of bytes.
        t.classification.outcome = Outcome::Echo;
        t.classification.echoed = true;
        t.classification.answer = PollAnswer;
        t.classification.responseTime = 12'340'000;

        const QList<TrafficRow> rows = trafficRows(t);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(trafficrowtext::timeOfDay(rows[0].time), QStringLiteral("09:30:00.100"));
        QCOMPARE(trafficrowtext::direction(rows[0].direction), QStringLiteral("发"));
        QCOMPARE(trafficrowtext::hex(rows[0].bytes), QStringLiteral("01 03 00 00 00 02 C4 0B"));
        QCOMPARE(rows[0].description, QStringLiteral("读 地址 1 寄存器 0 起 2 个"));
        QCOMPARE(rows[1].bytes, Poll);
        QCOMPARE(rows[1].description, QStringLiteral("适配器回显发送的数据，勾选 工具 → 通讯选项 → 去除回显"));
        // The row's time is the start plus the arrival: .100 s + 12.34 ms, cut to whole
        // milliseconds, gives .112.
        QCOMPARE(trafficrowtext::timeOfDay(rows[2].time), QStringLiteral("09:30:00.112"));
        QCOMPARE(trafficrowtext::direction(rows[2].direction), QStringLiteral("收"));
        QCOMPARE(rows[2].bytes, PollAnswer);
        QCOMPARE(rows[2].description, QStringLiteral("水分 23.45 %  温度 26.00 ℃"));
        QCOMPARE(trafficrowtext::responseMs(rows[2].responseMs), QStringLiteral("12.3"));
        // The outcome belongs to the transaction, so its result and problem mark are repeated on
        // the request row too.
        for (const TrafficRow &row : rows) {
            QCOMPARE(row.result, QStringLiteral("回显"));
            QVERIFY(row.problem);
        }
    }

    // Bytes that make no sound answer are not decoded: the answer row carries the hint instead.
    void unreadableAnswerShowsTheHint()
    {
        Transaction t;
        t.time = QDateTime(QDate(2026, 12, 15), QTime(9, 30), Qt::UTC);
        t.request = Poll;
        // The last CRC byte is D8 where the sound answer has D9; everything before it would decode
        // normally.
        t.arrivals = {{QByteArray::fromHex("01030409290a282ed8"), 9'000'000}};
        t.classification.outcome = Outcome::WrongCrc;
        t.classification.answer = t.arrivals[0].bytes;
        const QList<TrafficRow> rows = trafficRows(t);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].result, QStringLiteral("校验错误"));
        QCOMPARE(rows[1].description, QStringLiteral("线路干扰、接地或终端电阻"));
    }
};

QTEST_GUILESS_MAIN(TestFrameDescriber)
#include "tst_framedescriber.moc"
