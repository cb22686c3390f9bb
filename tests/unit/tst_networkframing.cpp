// Network addresses as an operator writes them, and the Modbus TCP framing a gateway speaks,
// checked against frames written out by hand from the protocol's layout.
#include "crc16.h"
#include "mbap.h"
#include "networkaddress.h"

#include <QTest>

namespace {

// The CRC goes on low byte first, the order RTU uses on the wire. Because of that order, the same
// CRC taken over the finished frame comes to 0, which answersFromTheStream relies on for its own
// check.
QByteArray rtu(const QByteArray &hex)
{
    QByteArray frame = QByteArray::fromHex(hex);
    const quint16 crc = crc16Value(frame);
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

} // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data and runs it once per row,
// so a column's name and type must match its QFETCH.
class NetworkFramingTest : public QObject
{
    Q_OBJECT

private slots:
    // Rows with sound false carry 0 and empty text as fillers; addresses() returns before it would
    // compare them.
    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<int>("framing");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");

        const int rtuOverTcp = int(NetworkFraming::RtuOverTcp);
        const int modbusTcp = int(NetworkFraming::ModbusTcp);
        QTest::newRow("tcp://192.168.1.20:4001") << "tcp://192.168.1.20:4001" << true << rtuOverTcp << "192.168.1.20" << 4001;
        QTest::newRow("tcp://gw-3.site.example:502") << "tcp://gw-3.site.example:502" << true << rtuOverTcp << "gw-3.site.example" << 502;
        QTest::newRow("modbus-tcp://10.0.0.7") << "modbus-tcp://10.0.0.7" << true << modbusTcp << "10.0.0.7" << 502;
        QTest::newRow("modbus-tcp://10.0.0.7:1502") << "modbus-tcp://10.0.0.7:1502" << true << modbusTcp << "10.0.0.7" << 1502;
        // The text, unlike the row's name, has a space at either end: outer blanks and the
        // scheme's case must not matter.
        QTest::newRow("MODBUS-TCP://localhost") << " MODBUS-TCP://localhost " << true << modbusTcp << "localhost" << 502;
        // The brackets are not part of the host, yet text() has to put them back, since an
        // unbracketed IPv6 address is refused on the second reading.
        QTest::newRow("tcp://[::1]:4001") << "tcp://[::1]:4001" << true << rtuOverTcp << "::1" << 4001;
        QTest::newRow("tcp:// without port") << "tcp://10.0.0.7" << false << 0 << "" << 0;
        // 0 and 65536 lie just outside the accepted ports on either side.
        QTest::newRow("port 0") << "tcp://10.0.0.7:0" << false << 0 << "" << 0;
        QTest::newRow("port 65536") << "tcp://10.0.0.7:65536" << false << 0 << "" << 0;
        // Qt's own toInt would read +502 as 502, so this row holds only while the parser is
        // stricter than that conversion.
        QTest::newRow("port with sign") << "tcp://10.0.0.7:+502" << false << 0 << "" << 0;
        QTest::newRow("empty port") << "modbus-tcp://10.0.0.7:" << false << 0 << "" << 0;
        QTest::newRow("path after port") << "tcp://10.0.0.7:502/x" << false << 0 << "" << 0;
        QTest::newRow("space in host") << "tcp://gate way:502" << false << 0 << "" << 0;
        QTest::newRow("line break after the host") << "tcp://gw\n:502" << false << 0 << "" << 0;
        QTest::newRow("brackets around no IPv6 address") << "tcp://[10.0.0.7]:502" << false << 0 << "" << 0;
        QTest::newRow("line break in brackets") << "modbus-tcp://[::1\n]:502" << false << 0 << "" << 0;
        QTest::newRow("user info") << "tcp://root@10.0.0.7:502" << false << 0 << "" << 0;
        QTest::newRow("unbracketed ipv6") << "tcp://::1:502" << false << 0 << "" << 0;
        QTest::newRow("no host") << "modbus-tcp://" << false << 0 << "" << 0;
        QTest::newRow("udp://") << "udp://10.0.0.7:502" << false << 0 << "" << 0;
    }

    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, sound);
        QFETCH(int, framing);
        QFETCH(QString, host);
        QFETCH(int, port);

        QVERIFY(looksLikeNetworkAddress(text));
        QString error;
        const std::optional<NetworkAddress> address = parseNetworkAddress(text, &error);
        QCOMPARE(address.has_value(), sound);
        // A refusal must come with a message. The return also keeps the empty optional from being
        // dereferenced below.
        if (!sound) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QCOMPARE(int(address->framing), framing);
        QCOMPARE(address->host, host);
        QCOMPARE(int(address->port), port);
        // Written back, it reads as the same address.
        const std::optional<NetworkAddress> again = parseNetworkAddress(address->text());
        // The two texts written back are compared, not the input, which may have outer spaces,
        // capitals or no port.
        QVERIFY(again);
        QCOMPARE(again->text(), address->text());
    }

    void devicePathsAreNotAddresses()
    {
        QVERIFY(!looksLikeNetworkAddress(QStringLiteral("/dev/ttyUSB0")));
        QVERIFY(!looksLikeNetworkAddress(QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0")));
        QVERIFY(!looksLikeNetworkAddress(QStringLiteral("COM4")));
    }

    // The ADU drops the two CRC bytes and gains identifier, protocol 0 and length, high byte
    // first. The length counts unit and PDU: 01 03 00 00 00 02 is six bytes, hence 0006.
    void requestToAdu_data()
    {
        QTest::addColumn<QByteArray>("rtuFrame");
        QTest::addColumn<int>("transactionId");
        QTest::addColumn<QByteArray>("adu");

        QTest::newRow("01 03 0000 0002 tid 1") << rtu("010300000002") << 1 << QByteArray::fromHex("000100000006010300000002");
        QTest::newRow("0F 06 0002 0064 tid 0xABCD") << rtu("0F0600020064") << 0xABCD << QByteArray::fromHex("ABCD000000060F0600020064");
        QTest::newRow("FA 03 0B00 0001 tid 0xFFFF") << rtu("FA030B000001") << 0xFFFF << QByteArray::fromHex("FFFF00000006FA030B000001");
    }

    void requestToAdu()
    {
        QFETCH(QByteArray, rtuFrame);
        QFETCH(int, transactionId);
        QFETCH(QByteArray, adu);
        // A refused frame becomes an empty array here, so it shows up as a failed comparison
        // instead of a dereferenced empty optional.
        QCOMPARE(modbus::mbapFromRtu(rtuFrame, quint16(transactionId)).value_or(QByteArray()), adu);
    }

    void tooShortForAFrame()
    {
        // Take two of the three bytes as CRC and only a unit is left, without a function code.
        QVERIFY(!modbus::mbapFromRtu(QByteArray::fromHex("0103FF"), 1));
    }

    // A gateway's answer, whole or in the pieces TCP may hand it over in, comes out as the RTU
    // frame the sensor sent, CRC and all.
    void answersFromTheStream_data()
    {
        QTest::addColumn<QByteArray>("wire");
        // 64 is longer than every stream here and so delivers it whole; 1 tears it at every byte.
        QTest::addColumn<int>("pieceSize");
        QTest::addColumn<QByteArray>("frames"); // the RTU frames, one after another
        QTest::addColumn<bool>("broken");

        // Length 7 covers unit 01, function 03, byte count 04 and four data bytes; with the six
        // bytes before it the ADU is 13 long.
        const QByteArray answer = QByteArray::fromHex("00010000000701030401F400C8");
        const QByteArray gatewayFailed = QByteArray::fromHex("000200000003018B0B");
        QTest::newRow("read answer whole") << answer << 64 << rtu("01030401F400C8") << false;
        QTest::newRow("read answer byte by byte") << answer << 1 << rtu("01030401F400C8") << false;
        // The 22 bytes arrive in fives, so the third piece holds the last three bytes of the
        // answer and the first two of the exception.
        QTest::newRow("answer then exception 0B") << answer + gatewayFailed << 5 << rtu("01030401F400C8") + rtu("018B0B") << false;
        // Nine of 13 bytes: the length is already known but the body is not all there, which means
        // waiting, not a broken stream.
        QTest::newRow("half an answer") << answer.left(9) << 64 << QByteArray() << false;
        QTest::newRow("protocol 1") << QByteArray::fromHex("00010001000701030401F400C8") << 64 << QByteArray() << true;
        // Bytes after the break are not kept either: the stream is lost for good.
        QTest::newRow("protocol 1, byte by byte") << QByteArray::fromHex("00010001000701030401F400C8") << 1 << QByteArray() << true;
        QTest::newRow("length 0") << QByteArray::fromHex("000100000000") + QByteArray(8, '\0') << 64 << QByteArray() << true;
        // 0x012C is 300. Only seven bytes arrive, so the break has to be declared from the header,
        // without waiting for the announced body.
        QTest::newRow("length 300") << QByteArray::fromHex("00010000012C01") << 64 << QByteArray() << true;
    }

    void answersFromTheStream()
    {
        QFETCH(QByteArray, wire);
        QFETCH(int, pieceSize);
        QFETCH(QByteArray, frames);
        QFETCH(bool, broken);

        modbus::MbapStream stream;
        QByteArray got;
        for (qsizetype at = 0; at < wire.size(); at += pieceSize) {
            stream.append(wire.mid(at, pieceSize));
            // One piece may complete no ADU or several, so the stream is drained after each append
            // until next() comes back empty.
            while (const std::optional<modbus::MbapAdu> adu = stream.next()) {
                got += adu->rtuFrame;
                QCOMPARE(crc16Value(adu->rtuFrame), quint16(0));
                // The ADU's own bytes must be an unbroken run of what was sent, however many
                // pieces they came in.
                QVERIFY(wire.contains(adu->wire));
            }
        }
        QCOMPARE(got.toHex(), frames.toHex());
        QCOMPARE(stream.broken(), broken);
        // Checked only after a break, because half an answer rightly stays pending.
        if (broken)
            QCOMPARE(stream.pending(), 0);
    }

    void transactionIdsComeBack()
    {
        modbus::MbapStream stream;
        stream.append(QByteArray::fromHex("BEEF0000000701030401F400C8"));
        const std::optional<modbus::MbapAdu> adu = stream.next();
        QVERIFY(adu);
        QCOMPARE(adu->transactionId, quint16(0xBEEF));
        QCOMPARE(stream.pending(), 0);
    }
};

// Runs with a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(NetworkFramingTest)
#include "tst_networkframing.moc"
