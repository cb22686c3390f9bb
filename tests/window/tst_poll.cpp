// "单次": the poll's checks and frame, the checked send's closed-port path, the receive handler and
// the decoding of the answer into the value boxes, with bytes delivered the way a line delivers.
#include "hextext.h"
#include "operatortexts.h"
#include "referencecrc.h"
#include "linelink.h"
#include "statuslight.h"
#include "windowfixture.h"

#include <QTest>

// Drives the window's single poll: text is typed into the form's boxes, comDoOnce is clicked, and
// bytes are handed to a fake serial link. A click that passes the checks writes one frame, notes
// in state() what was asked and how many bytes to expect, and turns the light yellow. Bytes gather
// in the link until the expected number is there; that event runs the receive handler, which
// counts it, prints the bytes in txtState and fills txtValue_0 to txtValue_3 from a whole frame
// under a right CRC. Each test builds its own fixture, so no counter, text or threshold carries
// over.
class TestPoll : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before pollFrames and runs that test once for each row; the pairing is by
    // name, so the two must be renamed together. The threshold is the length of the answer:
    // address, function, byte count and two CRC bytes make 5, plus 2 for each word, so a count of
    // 2 gives 9, 1 gives 7 and 7 gives 19.
    void pollFrames_data()
    {
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("fun");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("count");
        // The frame is held as hex text and compared as a prefix. Rows with 16 digits fix the CRC
        // as well; rows with 12 digits fix the six bytes before it.
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("threshold");
        // Rows named by the frame that must go out.
        QTest::newRow("010300000002c40b") << "1"
                                          << "3"
                                          << "0"
                                          << "2" << QByteArray("010300000002c40b") << 9;
        // The start address drops its fraction: 1.9 goes out as 0001, not as 0002.
        QTest::newRow("start 1.9: 010300010002") << "1"
                                                 << "3"
                                                 << "1.9"
                                                 << "2" << QByteArray("010300010002") << 9;
        // The function code is rounded, with a half going to the even neighbour: 2.5 becomes 02
        // here and 3.5 becomes 04 in the next row. Plain rounding up would turn 2.5 into 3, and
        // truncation would turn 3.5 into 3, so the two rows together pin the rule down.
        QTest::newRow("fun 2.5: 010200000002") << "1"
                                               << "2.5"
                                               << "0"
                                               << "2" << QByteArray("010200000002") << 9;
        QTest::newRow("fun 3.5: 010400000002") << "1"
                                               << "3.5"
                                               << "0"
                                               << "2" << QByteArray("010400000002") << 9;
        QTest::newRow("count 1: 010300000001") << "1"
                                               << "3"
                                               << "0"
                                               << "1" << QByteArray("010300000001") << 7;
        QTest::newRow("count 7: 010300000007") << "1"
                                               << "3"
                                               << "0"
                                               << "7" << QByteArray("010300000007") << 19;
        // The count drops its fraction as the start address does. 7.9 passes the 1-7 check and is
        // sent as 7, so the threshold is 5 + 2 * 7 = 19.
        QTest::newRow("count 7.9: 010300000007") << "1"
                                                 << "3"
                                                 << "0"
                                                 << "7.9" << QByteArray("010300000007") << 19;
        // An address that does not fit into one byte is not refused: 300 goes out as 00, not as
        // its low byte 2C.
        QTest::newRow("address 300 goes as 0") << "300"
                                               << "3"
                                               << "0"
                                               << "2" << QByteArray("000300000002") << 9;
        // A negative start address is sent as 0000 and not as the two's complement FFFF.
        QTest::newRow("start -1 goes as 0") << "1"
                                            << "3"
                                            << "-1"
                                            << "2" << QByteArray("010300000002") << 9;
        // Blanks around a number are accepted. The different address also changes the CRC, from
        // C40B in the first row to C438.
        QTest::newRow("020300000002c438") << " 2 "
                                          << "3"
                                          << "0"
                                          << "2" << QByteArray("020300000002c438") << 9;
    }
    // Fills the four boxes, clicks once and follows the request to each place it leaves a trace:
    // the bytes written, the link's threshold, the window's state, the light and the command text.
    void pollFrames()
    {
        QFETCH(QString, station);
        QFETCH(QString, fun);
        QFETCH(QString, start);
        QFETCH(QString, count);
        QFETCH(QByteArray, frame);
        QFETCH(int, threshold);
        WindowFixture f;
        f.type("txtStationID", station);
        f.type("txtFunID", fun);
        f.type("txtStartID", start);
        f.type("txtDataLength", count);
        f.click("comDoOnce");
        QCOMPARE(f.serial.written.size(), 1);
        QVERIFY(f.lastWritten().toHex().startsWith(frame));
        // The threshold lives in two places, the link that raises the event and the window's
        // state. They have to agree, or the handler would run at a length the window does not
        // expect.
        QCOMPARE(f.serial.expected(), threshold);
        QCOMPARE(f.state().expectedLength, qint16(threshold));
        QCOMPARE(f.state().kind, RequestKind::Poll);
        QCOMPARE(f.light(), Light::Yellow);
        QCOMPARE(f.text("txtCommand"), f.state().commandText);
        // Eight bytes, each printed as two hex digits and a blank, make 24 characters; the
        // trailing blank belongs to the text.
        QCOMPARE(f.text("txtCommand").size(), 24);
        QVERIFY(f.messages.shown.isEmpty());
    }

    // Each row spoils one box and leaves the other three at their start texts, which pass the
    // checks; the message therefore belongs to that box alone. The count has two messages: one for
    // text that is no number, one for a number outside 1-7.
    void pollRefusals_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString range = QStringLiteral("你输入的数据长度格式有误,正确的值应该为1-7!");
        QTest::newRow("station abc") << "txtStationID"
                                     << "abc"
                                     << "你输入的设备地址格式有误!";
        QTest::newRow("fun empty") << "txtFunID"
                                   << ""
                                   << "你输入的功能码格式有误!";
        QTest::newRow("count x") << "txtDataLength"
                                 << "x"
                                 << "你输入的数据长度格式有误!";
        QTest::newRow("start 0x1") << "txtStartID"
                                   << "0x1"
                                   << "你输入的起始地址格式有误!";
        QTest::newRow("count 8") << "txtDataLength"
                                 << "8" << range;
        QTest::newRow("count 0") << "txtDataLength"
                                 << "0" << range;
        QTest::newRow("count -1") << "txtDataLength"
                                  << "-1" << range;
        // 0.5 is below 1 and is refused; it is not rounded up to a count of 1.
        QTest::newRow("count 0.5") << "txtDataLength"
                                   << "0.5" << range;
        // 1e999 is too large for a double, yet it gets the range message and not the format one:
        // it is taken as a number that lies outside 1-7.
        QTest::newRow("count 1e999") << "txtDataLength"
                                     << "1e999" << range;
    }
    void pollRefusals()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        WindowFixture f;
        f.type(box, text);
        // A marker put into the monitor before the click. A refused poll must stop before the step
        // that clears txtState, so the marker is still there afterwards; closedPort shows the
        // opposite case, where the checks pass and the text is cleared.
        f.find("txtState")->setProperty("plainText", QStringLiteral("earlier"));
        f.click("comDoOnce");
        QCOMPARE(f.messages.texts(), QStringList{message});
        QCOMPARE(f.messages.shown[0].title, texts::programTitle());
        QCOMPARE(f.messages.shown[0].icon, MessageIcon::None);
        QVERIFY(f.serial.written.isEmpty());
        QCOMPARE(f.text("txtState"), QStringLiteral("earlier"));
        // The kind stays None because a refused request never becomes the one being awaited. Bytes
        // that arrive later would otherwise be treated as its answer.
        QCOMPARE(f.state().kind, RequestKind::None);
    }

    // Three boxes are wrong at once: the address, the function code and a count of 9. The checks
    // stop at the first failure, so the operator gets one box about the address instead of three
    // in a row.
    void firstFailingCheckAloneIsShown()
    {
        WindowFixture f;
        f.type("txtStationID", "a");
        f.type("txtFunID", "b");
        f.type("txtDataLength", "9");
        f.click("comDoOnce");
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("你输入的设备地址格式有误!")});
    }

    // Tells which steps of a poll happen before the send finds the port closed and which do not.
    // The first poll and its answer leave known values behind, and the second poll asks for a
    // different count so that any overwritten value would show.
    void closedPort()
    {
        WindowFixture f;
        f.click("comDoOnce");
        const QString previous = f.text("txtCommand");
        // fromHex skips characters that are not hex digits, so the blank inside the text does not
        // matter and nine bytes arrive. They put text into txtState, which the later check needs
        // in order to see it cleared.
        f.serial.receive(QByteArray::fromHex("010304092 90a282ed9"));
        f.serial.close();
        // A count of 1 would give a threshold of 7 and another frame. Both would be visible below
        // if the closed port did not stop the send.
        f.type("txtDataLength", "1");
        f.click("comDoOnce");
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("打开串口出错，请确定串口是否已被占用")});
        QCOMPARE(f.messages.shown[0].title, texts::programTitle());
        QCOMPARE(f.light(), Light::NotConnected);
        QVERIFY(!f.state().portReady);
        QCOMPARE(f.serial.written.size(), 1);
        QCOMPARE(f.text("txtCommand"), previous);
        // The monitor is cleared although nothing was sent, while the command text, the kind and
        // the expected length of 9 still describe the first poll.
        QCOMPARE(f.text("txtState"), QString());
        QCOMPARE(f.state().kind, RequestKind::Poll);
        QCOMPARE(f.state().expectedLength, qint16(9));
    }

    // A write the port refuses (its device went away a moment ago) is a failed step of the checked
    // send: skipped without a word. The request is shown and awaited as if it had gone out, and
    // the next poll on a port that takes writes again goes out as usual.
    void pollOnAPortThatRefusesTheWrite()
    {
        WindowFixture f;
        // The port stays open here and only the write fails, which sets this case apart from
        // closedPort: no message, no change of portReady, and the light goes yellow as after a
        // real send.
        f.serial.refuseWrites = true;
        f.click("comDoOnce");
        QVERIFY(f.serial.written.isEmpty());
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.text("txtCommand"), QStringLiteral("01 03 00 00 00 02 C4 0B "));
        QCOMPARE(f.text("txtState"), QString());
        QCOMPARE(f.light(), Light::Yellow);
        QCOMPARE(f.state().kind, RequestKind::Poll);
        QCOMPARE(f.serial.expected(), 9);
        QVERIFY(f.state().portReady);
        QVERIFY(f.serial.isOpen());

        // The same window recovers without being reopened. The written list then holds exactly one
        // frame, so the refused one was neither kept back nor sent late.
        f.serial.refuseWrites = false;
        f.click("comDoOnce");
        QCOMPARE(f.serial.written, QList<QByteArray>{QByteArray::fromHex("010300000002c40b")});
        // 0D80 is 3456 and is shown as 34.56. The whole path from the click to the value box
        // therefore works again after the refusal.
        f.serial.receive(QByteArray::fromHex("0103040d80ff063885"));
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("34.56"));
        QCOMPARE(f.light(), Light::Connected);
        QVERIFY(f.messages.shown.isEmpty());
    }

    // Every answer here carries a right CRC; those that do not are damagedAnswers' rows.
    void answers_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("boxes"); // txtValue(0..3) afterwards; start texts are "0"
        // Lets a row state the frame without its CRC, so that a new row needs no CRC worked out by
        // hand.
        auto framed = [](const char *hex) { return withReferenceCrc(QByteArray::fromHex(hex)); };
        QTest::newRow("0103040929 0a28: 23.45 26.00")
            << "0" << QByteArray::fromHex("0103040929 0a282ed9") << QStringList{"23.45", "26.00", "0", "0"};
        // Words are hundredths: 7531 is 30001, shown as 300.01. FF9C is 65436, and 65436 - 65536 =
        // -100 gives -01.00 in the second box.
        QTest::newRow("75 31 ff 9c: 300.01 -01.00")
            << "0" << framed("0103047531ff9c") << QStringList{"300.01", "-01.00", "0", "0"};
        // The same word 7531 reads differently by box. The first box shows it as 300.01 in the row
        // above; here, in the second, it is 30001 - 65536 = -35535, shown as -355.35. The second
        // box thus turns negative above 30000, not above 32767.
        QTest::newRow("7530 7531: 300.00 -355.35")
            << "0" << framed("01030475307531") << QStringList{"300.00", "-355.35", "0", "0"};
        QTest::newRow("start 1 same as 0")
            << "1" << QByteArray::fromHex("0103040929 0a282ed9") << QStringList{"23.45", "26.00", "0", "0"};
        // With start 2 the first word goes to box 2 and the second to box 3. Box 3 pads
        // differently: -100 is -1.00 there but -01.00 in box 1.
        QTest::newRow("start 2 fills boxes 2 and 3")
            << "2" << framed("0103040005ff9c") << QStringList{"0", "0", "00.05", "-1.00"};
        QTest::newRow("start 3 shows nothing")
            << "3" << framed("01030400050006") << QStringList{"0", "0", "0", "0"};
        QTest::newRow("start text not a number decodes from 0")
            << "x" << framed("01030400050006") << QStringList{"00.05", "00.06", "0", "0"};
        QTest::newRow("count 4") << "0" << framed("0103080001000200030004")
                                 << QStringList{"00.01", "00.02", "00.03", "0.04"};
        // 0E is 14 bytes, or seven words. There are four value boxes, so words five to seven have
        // nowhere to go and must not overwrite the earlier ones.
        QTest::newRow("count 7: last three not shown") << "0" << framed("01030e0001000200030004000500060007")
                                                       << QStringList{"00.01", "00.02", "00.03", "0.04"};
        QTest::newRow("byte count 2: one word, bytes after the frame ignored")
            << "0" << framed("0103020001") + QByteArray::fromHex("0002")
            << QStringList{"00.01", "0", "0", "0"};
        // One byte is only half a word, so no box is filled, but the frame is whole and its CRC
        // right, and it still counts as an answer.
        QTest::newRow("byte count 1: none") << "0" << framed("01030100") << QStringList{"0", "0", "0", "0"};
        QTest::newRow("byte count 0: none") << "0" << framed("010300") << QStringList{"0", "0", "0", "0"};
        // Another device's answer is taken apart like the sensor's own: nothing checks the address.
        QTest::newRow("020304 0929 0a28 from address 2")
            << "0" << framed("02030409290a28") << QStringList{"23.45", "26.00", "0", "0"};
    }
    // Polls once with the default form, then changes the start box before the answer is delivered.
    // Box texts that a row leaves at 0 were not touched by the decoding.
    void answers()
    {
        QFETCH(QString, start);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, boxes);
        WindowFixture f;
        f.click("comDoOnce");
        f.type("txtStartID", start); // read when the answer is decoded, not when it was asked for
        // The default poll waits for 9 bytes, while the shortest row brings 5 (address, function,
        // a byte count of 0 and the CRC). Lowering the threshold to 1 makes such short answers
        // raise the event too.
        f.serial.expect(1);
        f.serial.receive(answer);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(f.text(QStringLiteral("txtValue_%1").arg(i)), boxes[i]);
        // The light turns for rows without a value as well: a right CRC makes it an answer, not
        // the number of words in it.
        QCOMPARE(f.light(), Light::Connected);
        QCOMPARE(f.state().eventCount, 1);
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("1"));
    }

    // A poll answered, then a second poll answered by bytes that carry no whole frame under a
    // right CRC at their head. They are counted and shown in the monitor, but no box takes a value
    // from them and the light stays yellow, as if no answer had come.
    void damagedAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("threshold"); // the poll's own 9; false: 1, so that short bytes count too
        auto hex = [](const char *text) { return QByteArray::fromHex(text); };
        const QByteArray poll = hex("010300000002c40b");
        QTest::newRow("0103040d80ff063884: last CRC byte off") << hex("0103040d80ff063884") << true;
        // The CRC is that of the undamaged frame with 0D80. Without the check the first box would
        // show 00.00 and look like a real reading.
        QTest::newRow("0103040000ff063885: a data byte lost its bits") << hex("0103040000ff063885") << true;
        QTest::newRow("0103040d80ff068538: CRC bytes swapped") << hex("0103040d80ff068538") << true;
        // 去除回显 off behind an echoing adapter: the request's copy heads the bytes.
        QTest::newRow("010300000002c40b 0103040d80ff063885: echo first")
            << poll + hex("0103040d80ff063885") << true;
        // Ten bytes arrive and the good frame starts at the second. The handler takes the frame
        // from the head of the bytes and does not search for a later start.
        QTest::newRow("aa 0103040d80ff063885: a stray byte first") << hex("aa0103040d80ff063885") << true;
        // A byte count of 8 calls for 3 + 8 + 2 = 13 bytes, but 9 came. The check has to compare
        // lengths before it looks for a CRC at the promised place, beyond the end of the data.
        QTest::newRow("0103080d80ff063885: count promises more than came")
            << hex("0103080d80ff063885") << true;
        QTest::newRow("010304: three bytes") << hex("010304") << false;
    }
    void damagedAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, threshold);
        WindowFixture f;
        f.click("comDoOnce");
        // A good answer comes first so that the boxes hold 23.45 and 26.00. A damaged answer that
        // was decoded, or that cleared the boxes, would then be visible; boxes still at 0 could
        // hide it.
        f.serial.receive(QByteArray::fromHex("01030409290a282ed9"));
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("23.45"));
        QCOMPARE(f.light(), Light::Connected);

        f.click("comDoOnce");
        QCOMPARE(f.light(), Light::Yellow);
        // Three bytes would stay below the poll's 9 and raise no event at all, so this row lowers
        // the threshold to reach the handler.
        if (!threshold)
            f.serial.expect(1);
        f.serial.receive(answer);
        QCOMPARE(f.state().eventCount, 2);
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("2"));
        QCOMPARE(f.text("txtState"), answerHexText(answer));
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("23.45"));
        QCOMPARE(f.text("txtValue_1"), QStringLiteral("26.00"));
        QCOMPARE(f.text("txtValue_2"), QStringLiteral("0"));
        QCOMPARE(f.light(), Light::Yellow);
    }

    // A refusal is five bytes, below any poll's threshold: no event, nothing shown.
    void exceptionRaisesNoEvent()
    {
        WindowFixture f;
        f.click("comDoOnce");
        // The function byte 83 is 03 with its top bit set, the Modbus form of a refusal. With 5 of
        // 9 bytes there, the link stays quiet and the light goes on showing an unanswered poll.
        f.serial.receive(QByteArray::fromHex("018302c0f1"));
        QCOMPARE(f.state().eventCount, 0);
        QCOMPARE(f.text("txtState"), QString());
        QCOMPARE(f.light(), Light::Yellow);
    }

    // Delivers one answer in pieces of 5, 2 and 2 bytes. The event has to come once, with the
    // ninth byte, and the handler then sees the pieces joined.
    void wholeExchangeShowsInTheMonitor()
    {
        WindowFixture f;
        f.click("comDoOnce");
        QCOMPARE(f.text("txtCommand"), QStringLiteral("01 03 00 00 00 02 C4 0B "));
        f.serial.receive(QByteArray::fromHex("0103040929"));
        QCOMPARE(f.state().eventCount, 0); // below the threshold: no event yet
        QCOMPARE(f.light(), Light::Yellow);
        f.serial.receive(QByteArray::fromHex("0a28"));
        f.serial.receive(QByteArray::fromHex("2ed9"));
        QCOMPARE(f.state().eventCount, 1);
        QCOMPARE(f.text("txtState"), QStringLiteral(" 01 03 04 09 29 0A 28 2E D9"));
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("23.45"));
        QCOMPARE(f.text("txtValue_1"), QStringLiteral("26.00"));
        QCOMPARE(f.light(), Light::Connected);
        // The handler takes the bytes out of the link. Any left there would stand at the head of
        // the next answer and spoil it.
        QVERIFY(f.serial.takeArrived().isEmpty());
    }

    // Line errors share the counter with received data but take no other step: the light stays
    // yellow and no value changes, so the poll is still open.
    void otherEventsOnlyCount()
    {
        WindowFixture f;
        f.click("comDoOnce");
        f.serial.fail(LineError::Framing);
        f.serial.fail(LineError::Parity);
        QCOMPARE(f.state().eventCount, 2);
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("2"));
        QCOMPARE(f.light(), Light::Yellow);
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("0"));
    }

    // Before the first send a single byte is enough to raise the event. With no request of a known
    // kind there is nothing to decode, so 55 is shown as it came and the light turns to Connected,
    // unlike a damaged answer to a poll.
    void bytesBeforeAnySend()
    {
        WindowFixture f;
        f.serial.receive(QByteArray::fromHex("55"));
        QCOMPARE(f.state().kind, RequestKind::None);
        QCOMPARE(f.text("txtState"), QStringLiteral(" 55"));
        QCOMPARE(f.light(), Light::Connected);
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("0"));
    }

    void emptyEventDecodesNothing()
    {
        WindowFixture f;
        f.click("comDoOnce");
        f.find("txtState")->setProperty("plainText", QStringLiteral("stale"));
        // An event whose bytes are already gone: every step copes with nothing, and nothing was
        // answered, so the light stays as the send left it.
        f.serial.expect(1);
        // This first event takes the one byte away. The empty delivery after it raises none, so
        // the signal is emitted by hand; together that makes the two events counted below, the
        // second with no bytes to read.
        f.serial.receive(QByteArray::fromHex("01"));
        f.serial.receive(QByteArray());
        emit f.serial.expectedArrived();
        QCOMPARE(f.text("txtState"), QString());
        QCOMPARE(f.light(), Light::Yellow);
        QCOMPARE(f.state().eventCount, 2);
    }

    // Starts one below the largest 32-bit signed value. The first error brings the counter to
    // 2147483647 and the second must leave it there, since adding to it would overflow a signed
    // int.
    void eventCountHoldsAtItsLimit()
    {
        WindowFixture f;
        f.state().eventCount = 2147483646;
        f.serial.fail(LineError::Break);
        f.serial.fail(LineError::Break);
        QCOMPARE(f.state().eventCount, 2147483647);
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("2147483647"));
    }
};

// Supplies main() for this test program. The .moc include has to follow because the Q_OBJECT class
// is defined in a .cpp file, so its generated code must be compiled in here.
QTEST_MAIN(TestPoll)
#include "tst_poll.moc"
