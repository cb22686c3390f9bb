// Parameter reads and writes, the bus address commands and the two-point calibration, driven
// through the window with a fake serial link.
#include "hextext.h"
#include "referencecrc.h"
#include "statuslight.h"
#include "windowfixture.h"

#include <QTest>

// Drives the window as an operator would: each test builds its own WindowFixture, types into boxes
// and clicks buttons by object name, then checks the bytes the fake link recorded. Answers go back
// in through serial.receive, which signals the window once the expected number of bytes is
// waiting; the test then reads the boxes, the light and the request state. A request has to be
// sent before its answer is fed in, because the answer is decoded according to the last request.
// Tests with many cases take their rows from the matching _data slot.
class TestDevice : public QObject
{
    Q_OBJECT
private:
    // A one-register answer from address 2 carrying value.
    static QByteArray oneRegister(int value)
    {
        // Address 2, function 3, a byte count of 2, the value high byte first, then the CRC: seven
        // bytes in all. 12345 becomes 02 03 02 30 39 and its CRC.
        return withReferenceCrc(QByteArray::fromHex("020302") + QByteArray(1, char(value >> 8)) +
                                QByteArray(1, char(value & 0xFF)));
    }

private slots:
    // The register asked for is the start box plus the button's own offset: row number plus 2 for
    // the cmdREAD buttons (row 10 asks for 000c), 8 for RA and RB, 9 for the voltage. Row 0 shows
    // the answer divided by 10000 with four decimals, RA, RB and the voltage show it divided by
    // 100, and the other rows show the plain unsigned number. A frame of twelve hex digits leaves
    // its CRC unchecked.
    void reads_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0203000200 0125f9")
            << "cmdREAD_0"
            << "0" << QByteArray("02030002000125f9") << 12345 << "txtsetValue_0"
            << "1.2345";
        QTest::newRow("020300030001") << "cmdREAD_1"
                                      << "0" << QByteArray("020300030001") << 65535 << "txtsetValue_1"
                                      << "65535";
        QTest::newRow("020300040001") << "cmdREAD_2"
                                      << "0" << QByteArray("020300040001") << 10000 << "txtsetValue_2"
                                      << "10000";
        QTest::newRow("020300050001") << "cmdREAD_3"
                                      << "0" << QByteArray("020300050001") << 0 << "txtsetValue_3"
                                      << "0";
        QTest::newRow("020300060001") << "cmdREAD_4"
                                      << "0" << QByteArray("020300060001") << 10000 << "txtsetValue_4"
                                      << "10000";
        QTest::newRow("020300070001") << "cmdREAD_5"
                                      << "0" << QByteArray("020300070001") << 5000 << "txtsetValue_5"
                                      << "5000";
        QTest::newRow("02030 00c0001443a") << "cmdREAD_10"
                                           << "0" << QByteArray("0203000c0001443a") << 2 << "txtsetValue_10"
                                           << "2";
        QTest::newRow("02030008000105fb RA") << "cmdRead0"
                                             << "0" << QByteArray("02030008000105fb") << 12324 << "txtRA"
                                             << "123.24";
        // Hundredths are padded to two digits before the point, so 500 shows as 05.00 and not as
        // 5.00.
        QTest::newRow("02030008000105fb RB") << "txtRead100"
                                             << "0" << QByteArray("02030008000105fb") << 500 << "txtRB"
                                             << "05.00";
        QTest::newRow("020300090001543b") << "cmdVoltage"
                                          << "0" << QByteArray("020300090001543b") << 65535 << "txtReadV"
                                          << "655.35";
        // The start moves the request but not the box: 5 + 2 asks for register 7, which is row 5's
        // at start 0, and the answer still lands in row 0 with row 0's scaling.
        QTest::newRow("start 5: 020300070001") << "cmdREAD_0"
                                               << "5" << QByteArray("020300070001") << 0 << "txtsetValue_0"
                                               << "0.0000";
        QTest::newRow("start 5: 0203000e0001") << "cmdVoltage"
                                               << "5" << QByteArray("0203000e0001") << 0 << "txtReadV"
                                               << "00.00";
        // 250 + 12 = 262 does not fit a byte. The request then asks for register 0, neither the
        // sum (0106) nor its low byte (06).
        QTest::newRow("start 250 past a byte: 020300000001")
            << "cmdREAD_10"
            << "250" << QByteArray("020300000001") << 7 << "txtsetValue_10"
            << "7";
        // A start that is no number also asks for register 0, not for the button's own 8, and
        // raises no message.
        QTest::newRow("start abc: 020300000001") << "cmdRead0"
                                                 << "abc" << QByteArray("020300000001") << 1 << "txtRA"
                                                 << "00.01";
    }
    // Feeds the answer in two pieces to show that decoding waits for the whole of it: the light
    // and the box are checked only after the seventh byte.
    void reads()
    {
        QFETCH(QString, button);
        QFETCH(QString, start);
        QFETCH(QByteArray, frame);
        QFETCH(int, value);
        QFETCH(QString, box);
        QFETCH(QString, shown);
        WindowFixture f;
        f.type("txtStationID", "2");
        f.type("txtStartID", start);
        f.click(button);
        QCOMPARE(f.serial.written.size(), 1);
        // Only the beginning is compared, so a row may give the frame with or without its CRC.
        QVERIFY(f.lastWritten().toHex().startsWith(frame));
        QCOMPARE(f.serial.expected(), 7);
        QCOMPARE(f.state().kind, RequestKind::RegisterRead);
        QCOMPARE(f.light(), Light::Yellow);
        f.serial.receive(oneRegister(value).left(6));
        QCOMPARE(f.state().eventCount, 0); // six bytes: below the threshold, nothing decoded yet
        f.serial.receive(oneRegister(value).mid(6));
        QCOMPARE(f.text(box), shown);
        QCOMPARE(f.light(), Light::Connected);
    }

    // The target is recorded before the port is checked, so it changes even though nothing is
    // sent. Unlike a write on a closed port, a read tells the operator with a message and leaves
    // portReady false.
    void readOnAClosedPortStillTakesTheTarget()
    {
        WindowFixture f;
        f.serial.close();
        f.click("txtRead100");
        QCOMPARE(f.state().readTarget, qint16(8));
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("打开串口出错，请确定串口是否已被占用")});
        QVERIFY(f.serial.written.isEmpty());
        QVERIFY(!f.state().portReady);
    }

    // Both buttons send the same request, for register 8, so neither the frame nor the answer says
    // which box is meant. The target of the last click decides: 9970 goes to RB as 99.70 and RA
    // keeps its initial 0.
    void answerFillsTheBoxOfTheLastRead()
    {
        WindowFixture f;
        f.click("cmdRead0");
        f.click("txtRead100");
        f.serial.receive(oneRegister(9970));
        QCOMPARE(f.text("txtRB"), QStringLiteral("99.70"));
        QCOMPARE(f.text("txtRA"), QStringLiteral("0"));
    }

    // Answers to the commands that take a value from theirs, damaged on the line or headed by an
    // adapter's echo of the request: counted and shown in the monitor, but no box takes a value
    // from them, and the light stays as the send left it (yellow for a read, green for the
    // address commands, which send directly).
    void damagedAnswers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("boxes"); // none may change
        auto hex = [](const char *text) { return QByteArray::fromHex(text); };
        const QStringList address{"txtSetID_0", "txtStationID"};
        // 2710 is 10000 and the right CRC ends in 78, as in the next row, so a single wrong bit
        // pattern in the last byte has to keep the value out of the box.
        QTest::newRow("0103022710a279 parameter row")
            << "cmdREAD_2" << hex("0103022710a279") << QStringList{"txtsetValue_2"};
        // The last seven bytes are a good answer, but the eight bytes of the request stand before
        // them. The answer is not searched for behind the echo.
        QTest::newRow("010300040001c5cb 0103022710a278 parameter row behind its echo")
            << "cmdREAD_2" << hex("010300040001c5cb0103022710a278") << QStringList{"txtsetValue_2"};
        // Cut off inside the value: the byte count promises two bytes and only the first, 27, is
        // there.
        QTest::newRow("01030227 parameter row, short")
            << "cmdREAD_2" << hex("01030227") << QStringList{"txtsetValue_2"};
        // 3024 is 12324, so a box that took it would show 123.24. The same bytes serve the RB and
        // voltage rows.
        QTest::newRow("0103023024ac5e RA") << "cmdRead0" << hex("0103023024ac5e") << QStringList{"txtRA"};
        QTest::newRow("0103023024ac5e RB") << "txtRead100" << hex("0103023024ac5e") << QStringList{"txtRB"};
        QTest::newRow("0103023024ac5e voltage")
            << "cmdVoltage" << hex("0103023024ac5e") << QStringList{"txtReadV"};
        // The sound answer ends in 84. Were this one taken, both address boxes would change from 1
        // to 5.
        QTest::newRow("05030200004985 address read") << "cmdReadAdd" << hex("05030200004985") << address;
        QTest::newRow("fa03000000019181 05030200004984 address read behind its echo")
            << "cmdReadAdd" << hex("fa0300000001918105030200004984") << address;
        // Has the shape of an echo that confirms address 5, so taking it would put 5 in both
        // address boxes.
        QTest::newRow("01060b0000054bec address change")
            << "cmdChangeID" << hex("01060b0000054bec") << address;
    }
    // The boxes are read before the click and the light after it, since the send itself may change
    // the light but the answer must change neither. One event is expected for each answer,
    // whatever its length, and the error counter follows it.
    void damagedAnswers()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, boxes);
        WindowFixture f;
        QStringList before;
        for (const QString &box : boxes)
            before << f.text(box);
        f.click(button);
        const Light sent = f.light();
        // Has to come after the click, because sending a request sets its own threshold, seven
        // bytes for a read.
        f.serial.expect(1); // short bytes raise the event too
        f.serial.receive(answer);
        QCOMPARE(f.state().eventCount, 1);
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("1"));
        QCOMPARE(f.text("txtState"), answerHexText(answer));
        for (int i = 0; i < boxes.size(); ++i)
            QCOMPARE(f.text(boxes[i]), before[i]);
        QCOMPARE(f.light(), sent);
    }

    // The register's low byte is twice the row number: row 2 writes 0a04, row 10 writes 0a14. Row
    // 0 is multiplied by 10000 first, so 5 sends 50000 (c350) and 7 is refused because 70000 is
    // more than 16 bits hold. The other rows send the number as typed, rounded to an integer.
    // Negative numbers go out in two's complement, -1 as ffff.
    void writes_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("frame"); // empty: refused with a message
        QTest::newRow("02060a00271090 1d") << "0"
                                           << "1.0000" << QByteArray("02060a002710901d");
        QTest::newRow("02060a00c350daed") << "0"
                                          << "5" << QByteArray("02060a00c350daed");
        QTest::newRow("02060a003039 (1.2345)") << "0"
                                               << "1.2345" << QByteArray("02060a003039");
        QTest::newRow("02060a02ffff2a51") << "1"
                                          << "-1" << QByteArray("02060a02ffff2a51");
        // Halves round to the even neighbour: 2.5 sends 2 here and 3.5 sends 4 in the next row.
        QTest::newRow("02060a040002 (2.5)") << "2"
                                            << "2.5" << QByteArray("02060a040002");
        QTest::newRow("02060a040004 (3.5)") << "2"
                                            << "3.5" << QByteArray("02060a040004");
        QTest::newRow("02060a04ffff") << "2"
                                      << "65535" << QByteArray("02060a04ffff");
        // The lowest value accepted: 65536 - 65535 = 1 is what remains in 16 bits. One lower,
        // -65536, is refused below.
        QTest::newRow("02060a040001 (-65535)") << "2"
                                               << "-65535" << QByteArray("02060a040001");
        QTest::newRow("02060a040032 (50)") << "2"
                                           << "50" << QByteArray("02060a040032");
        // The limit applies after rounding: 65535.5 goes to the even 65536, which no longer fits.
        QTest::newRow("row 2 65535.5 refused") << "2"
                                               << "65535.5" << QByteArray();
        QTest::newRow("row 2 -65536 refused") << "2"
                                              << "-65536" << QByteArray();
        QTest::newRow("row 0 7 refused") << "0"
                                         << "7" << QByteArray();
        // Refused although it would round to zero, while -1 and -65535 are accepted.
        QTest::newRow("row 2 -0.3 refused") << "2"
                                            << "-0.3" << QByteArray();
        QTest::newRow("row 2 empty refused") << "2"
                                             << "" << QByteArray();
        QTest::newRow("row 2 letters refused") << "2"
                                               << "abc" << QByteArray();
        QTest::newRow("row 3 as typed: 02060a060001") << "3"
                                                      << "1" << QByteArray("02060a060001");
        QTest::newRow("02060a082710 11df") << "4"
                                           << "10000" << QByteArray("02060a08271011df");
        QTest::newRow("02060a0a1388a775") << "5"
                                          << "5000" << QByteArray("02060a0a1388a775");
        QTest::newRow("02060a1400024be4") << "10"
                                          << "2" << QByteArray("02060a1400024be4");
    }
    // A poll is sent first so that a refusal has something to leave alone: the count of frames,
    // the request kind and the command text must all still be the poll's. An accepted write adds a
    // second frame and clears the state text at once, before an answer arrives.
    void writes()
    {
        QFETCH(QString, row);
        QFETCH(QString, text);
        QFETCH(QByteArray, frame);
        WindowFixture f;
        f.type("txtStationID", "2");
        f.click("comDoOnce");
        const QString previous = f.text("txtCommand");
        f.type("txtsetValue_" + row, text);
        f.click("cmdSet_" + row);
        if (frame.isEmpty()) {
            QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("你输入的值有误!")});
            QCOMPARE(f.serial.written.size(), 1);
            QCOMPARE(f.state().kind, RequestKind::Poll);
            QCOMPARE(f.text("txtCommand"), previous);
            return;
        }
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.serial.written.size(), 2);
        QVERIFY(f.lastWritten().toHex().startsWith(frame));
        // The full echo has eight bytes, but the event is set for six, so it comes before the CRC
        // is in.
        QCOMPARE(f.serial.expected(), 6);
        QCOMPARE(f.state().kind, RequestKind::RegisterWrite);
        QCOMPARE(f.light(), Light::Connected);
        QCOMPARE(f.text("txtState"), QString());
        // The echo fills no box; six bytes are enough for the event.
        f.serial.receive(f.lastWritten().left(6));
        QCOMPARE(f.text("txtsetValue_" + row), text);
        // Three characters for each byte, two hex digits and a space: 6 * 3 = 18.
        QCOMPARE(f.text("txtState").size(), 18);
    }

    // The sign is lost on the way: -1 is sent as ffff, and a read shows a register as unsigned.
    // The read has to be clicked before the answer is fed in, since an echo or answer to a write
    // fills no box.
    void writeThenReadBackShowsTheUnsignedValue()
    {
        WindowFixture f;
        f.type("txtsetValue_1", "-1");
        f.click("cmdSet_1");
        f.click("cmdREAD_1");
        f.serial.receive(withReferenceCrc(QByteArray::fromHex("010302ffff")));
        QCOMPARE(f.text("txtsetValue_1"), QStringLiteral("65535"));
    }

    // A write prepares everything before it finds the port closed: the kind, portReady and the
    // command text are those of a sent request, and only the light tells the operator. The 00 64
    // in the frame is row 2's initial 100.
    void writeOnAClosedPort()
    {
        WindowFixture f;
        f.serial.close();
        f.click("cmdSet_2");
        QVERIFY(f.messages.shown.isEmpty());
        QVERIFY(f.serial.written.isEmpty());
        QCOMPARE(f.light(), Light::NotConnected);
        QCOMPARE(f.state().kind, RequestKind::RegisterWrite);
        QVERIFY(f.state().portReady);
        QVERIFY(f.text("txtCommand").startsWith(QStringLiteral("01 06 0A 04 00 64 ")));
    }

    // Here the port is open and the link itself turns the bytes down. The operator sees the same
    // as with a closed port: the light, and no message.
    void refusedWriteShowsLikeAClosedPort()
    {
        WindowFixture f;
        f.serial.refuseWrites = true;
        f.click("cmdSet_2");
        QCOMPARE(f.light(), Light::NotConnected);
        QVERIFY(f.messages.shown.isEmpty());
    }

    // The address has to be a number that fits one byte. The check comes before the request is
    // recorded, so the kind stays None, unlike a write that fails at the port.
    void writeWithABadDeviceAddress_data()
    {
        QTest::addColumn<QString>("station");
        QTest::newRow("letters") << "abc";
        QTest::newRow("256") << "256";
        QTest::newRow("-1") << "-1";
        QTest::newRow("empty") << "";
    }
    void writeWithABadDeviceAddress()
    {
        QFETCH(QString, station);
        WindowFixture f;
        f.type("txtStationID", station);
        f.click("cmdSet_0");
        QCOMPARE(f.messages.texts(), QStringList{QStringLiteral("你输入的设备地址格式有误!")});
        QVERIFY(f.serial.written.isEmpty());
        QCOMPARE(f.state().kind, RequestKind::None);
    }

    // The request goes to address fa, whatever the station box holds. The address found is the
    // first byte of the answer, 05, and not the register's value, which is 0 here. It goes to the
    // old-address box and the station box, while the box for the new address keeps its 1.
    void readAddress()
    {
        WindowFixture f;
        f.click("cmdReadAdd");
        QCOMPARE(f.lastWritten().toHex(), QByteArray("fa03000000019181"));
        QCOMPARE(f.text("txtCommand"), QStringLiteral("FA 03 00 00 00 01 91 81 "));
        QCOMPARE(f.serial.expected(), 7);
        QCOMPARE(f.state().kind, RequestKind::AddressRead);
        // The whole answer, CRC included, before the address is taken from it.
        f.serial.receive(QByteArray::fromHex("050302000049"));
        QCOMPARE(f.state().eventCount, 0);
        QCOMPARE(f.text("txtSetID_0"), QStringLiteral("1"));
        f.serial.receive(QByteArray::fromHex("84"));
        QCOMPARE(f.text("txtSetID_0"), QStringLiteral("5"));
        QCOMPARE(f.text("txtStationID"), QStringLiteral("5"));
        QCOMPARE(f.text("txtSetID_1"), QStringLiteral("1"));
        // Every later request goes to the address found.
        f.click("comDoOnce");
        // A poll takes its address from the station box, so its first byte shows that the found
        // address is really in use.
        QCOMPARE(quint8(f.lastWritten()[0]), quint8(5));
    }

    // The frame is sent to the old address and carries the new one as its value: 200 to 3 gives c8
    // 06 0b00 0003. The old address may be any that fits a byte, the new one only 1 to 35. The two
    // range messages differ just in the final exclamation mark, and the rows tell them apart.
    void changeAddress_data()
    {
        QTest::addColumn<QString>("oldAddress");
        QTest::addColumn<QString>("newAddress");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown"); // the address both boxes show once the echo is in
        const QString zero = QStringLiteral("请指定正确的设备地址，正确值范围为1-35");
        const QString range = QStringLiteral("请指定正确的设备地址，正确值范围为1-35!");
        const QString oldBad = QStringLiteral("你输入的原设备地址格式有误!");
        QTest::newRow("01060b0000020a2f") << "1"
                                          << "2" << QByteArray("01060b0000020a2f") << "" << "2";
        QTest::newRow("01060b000023ca37") << "1"
                                          << "35" << QByteArray("01060b000023ca37") << "" << "35";
        // The fraction is dropped, not rounded: 35.9 is sent as 35 (23), where rounding would give
        // the refused 36.
        QTest::newRow("1 to 35.9: 01060b000023") << "1"
                                                 << "35.9" << QByteArray("01060b000023") << "" << "35";
        QTest::newRow("c8060b000003") << "200"
                                      << "3" << QByteArray("c8060b000003") << "" << "3";
        QTest::newRow("1 to 36") << "1"
                                 << "36" << QByteArray() << range << "";
        // With the fraction dropped 0.5 is address 0, so it gets the same message as a new address
        // of 0.
        QTest::newRow("old 0.5") << "0.5"
                                 << "2" << QByteArray() << zero << "";
        QTest::newRow("new 0") << "1"
                               << "0" << QByteArray() << zero << "";
        // The old address is checked first, so only its message appears when both are wrong.
        QTest::newRow("letters in both") << "ab"
                                         << "cd" << QByteArray() << oldBad << "";
        QTest::newRow("new letters") << "1"
                                     << "cd" << QByteArray()
                                     << QStringLiteral("你输入的目标设备地址格式有误!") << "";
        // A negative new address gets the range message, even where dropping the fraction would
        // leave 0.
        QTest::newRow("new -0.5") << "1"
                                  << "-0.5" << QByteArray() << range << "";
        QTest::newRow("old 256") << "256"
                                 << "2" << QByteArray() << oldBad << "";
        QTest::newRow("old -3") << "-3"
                                << "2" << QByteArray() << oldBad << "";
    }
    // Neither address box may change until the last byte of the echo is in, because only then can
    // the CRC be checked. A refused change must leave no trace: no frame and no request kind.
    void changeAddress()
    {
        QFETCH(QString, oldAddress);
        QFETCH(QString, newAddress);
        QFETCH(QByteArray, frame);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        WindowFixture f;
        f.type("txtSetID_0", oldAddress);
        f.type("txtSetID_1", newAddress);
        f.click("cmdChangeID");
        if (frame.isEmpty()) {
            QCOMPARE(f.messages.texts(), QStringList{message});
            QVERIFY(f.serial.written.isEmpty());
            QCOMPARE(f.state().kind, RequestKind::None);
            return;
        }
        QVERIFY(f.messages.shown.isEmpty());
        QVERIFY(f.lastWritten().toHex().startsWith(frame));
        QCOMPARE(f.state().kind, RequestKind::AddressChange);
        QCOMPARE(f.serial.expected(), 8);
        // The sensor echoes the write; the new address is in the value's low byte.
        f.serial.receive(f.lastWritten().left(7));
        // Still the initial 1, also in the row that starts from 200: the command takes the old
        // address from its own box and not from the station box.
        QCOMPARE(f.text("txtStationID"), QStringLiteral("1")); // its CRC is not all there yet
        f.serial.receive(f.lastWritten().mid(7));
        QCOMPARE(f.text("txtSetID_0"), shown);
        QCOMPARE(f.text("txtStationID"), shown);
        // Keeps the text as typed, so after 35.9 this box still reads 35.9 while the other two
        // show 35.
        QCOMPARE(f.text("txtSetID_1"), newAddress);
    }

    // Lowering the threshold lets an answer arrive that is too short to hold an address. Two bytes
    // end before the value of an echo, and no bytes at all lack even the first byte an address
    // read looks at. Both must leave the boxes and the light as they were.
    void addressBranchesGivenTooFewBytes()
    {
        WindowFixture f;
        f.click("cmdChangeID");
        f.serial.expect(1);
        f.serial.receive(QByteArray::fromHex("0106"));
        QCOMPARE(f.text("txtSetID_0"), QStringLiteral("1"));
        QCOMPARE(f.text("txtStationID"), QStringLiteral("1"));
        QCOMPARE(f.light(), Light::Connected);
        f.click("cmdReadAdd");
        emit f.serial.expectedArrived(); // an event that finds nothing waiting
        QCOMPARE(f.text("txtSetID_0"), QStringLiteral("1"));
        QCOMPARE(f.light(), Light::Connected);
    }

    // The slope is floor((RH - RL) / (RA - RB) * 10000) and the offset floor((RL - RB) * 100) +
    // 5000. Readings equal to their references give the neutral 10000 and 5000; with RB at 99.7
    // they give 23.24 / 23.54, so 9872, and 30 + 5000. A refused calibration leaves both boxes at
    // their initial 1.
    void calibration_data()
    {
        QTest::addColumn<QStringList>("inputs"); // RH, RL, RA, RB
        QTest::addColumn<QString>("slope");
        QTest::addColumn<QString>("offset");
        QTest::addColumn<QString>("message");
        const QString zero = QStringLiteral("除数不能为零");
        QTest::newRow("defaults") << QStringList{"123.24", "100", "0", "0"} << "1"
                                  << "1" << zero;
        QTest::newRow("10000/5000") << QStringList{"123.24", "100", "123.24", "100"} << "10000"
                                    << "5000"
                                    << "";
        // The offset is 4969 and not 4970: -0.3 * 100 comes out slightly below -30, as it does
        // with a difference held in single precision, and the floor takes it to -31. The 4879 row
        // works the same way, with -1.2 going to -121. A change of number type or of the order of
        // operations can move these by one.
        QTest::newRow("10017/4969") << QStringList{"123.24", "100", "123.5", "100.3"} << "10017"
                                    << "4969"
                                    << "";
        QTest::newRow("9872/5030") << QStringList{"123.24", "100", "123.24", "99.7"} << "9872"
                                   << "5030"
                                   << "";
        // A negative divisor, 99 - 100, is refused with the message for zero, so no negative slope
        // reaches the box.
        QTest::newRow("RA < RB") << QStringList{"123.24", "100", "99", "100"} << "1"
                                 << "1" << zero;
        QTest::newRow("4879") << QStringList{"123.24", "100", "123.24", "101.2"} << "10544"
                              << "4879"
                              << "";
        QTest::newRow("RB empty") << QStringList{"123.24", "100", "123.24", ""} << "1"
                                  << "1" << QStringLiteral("你输入的值有误!");
    }
    // Calibrating only fills the boxes of rows 4 and 5; nothing is sent until their own set
    // buttons are clicked.
    void calibration()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QString, slope);
        QFETCH(QString, offset);
        QFETCH(QString, message);
        WindowFixture f;
        // In the order of the inputs column; the loop pairs them by index.
        const char *boxes[] = {"TXTRH", "txtRL", "txtRA", "txtRB"};
        for (int i = 0; i < 4; ++i)
            f.type(QLatin1String(boxes[i]), inputs[i]);
        f.click("cmdCatalute");
        QCOMPARE(f.text("txtsetValue_4"), slope);
        QCOMPARE(f.text("txtsetValue_5"), offset);
        QCOMPARE(f.messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY(f.serial.written.isEmpty());
    }

    // The reset puts the neutral pair over whatever was typed and, like the calibration, sends
    // nothing, so the light stays at its initial state. The two set buttons then send it as 2710
    // and 1388.
    void calibrationResetAndWrite()
    {
        WindowFixture f;
        f.type("txtStationID", "2");
        f.type("txtsetValue_4", "123");
        f.click("Command1");
        QCOMPARE(f.text("txtsetValue_4"), QStringLiteral("10000"));
        QCOMPARE(f.text("txtsetValue_5"), QStringLiteral("5000"));
        QVERIFY(f.serial.written.isEmpty());
        QCOMPARE(f.light(), Light::NotConnected);
        f.click("cmdSet_4");
        f.click("cmdSet_5");
        // value() gives an empty array when a frame is absent, so a write that was not sent fails
        // the comparison instead of reading past the list.
        QCOMPARE(f.serial.written.value(0).toHex(), QByteArray("02060a08271011df"));
        QCOMPARE(f.serial.written.value(1).toHex(), QByteArray("02060a0a1388a775"));
    }
};

QTEST_MAIN(TestDevice)
#include "tst_device.moc"
