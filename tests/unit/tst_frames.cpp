// CRC-16/MODBUS, request frames and their hex text against frames that real devices accept.
#include "crc16.h"
#include "hextext.h"
#include "requestframe.h"

#include <QTest>

class TestFrames : public QObject
{
    Q_OBJECT
private slots:
    // Fills the table for crcOfRequest; Qt Test pairs the two by the _data suffix and runs the
    // test once per row.
    void crcOfRequest_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<quint8>("firstByte"); // the CRC's low byte
        QTest::addColumn<quint8>("secondByte"); // its high byte
        QTest::newRow("010300000002c40b")
            << QByteArray::fromHex("010300000002") << quint8(0xC4) << quint8(0x0B);
        // Differs from the row above in the address alone, and the low CRC byte stays C4: a check
        // of that byte only would miss the change.
        QTest::newRow("020300000002c438")
            << QByteArray::fromHex("020300000002") << quint8(0xC4) << quint8(0x38);
        QTest::newRow("fa0300000001 9181")
            << QByteArray::fromHex("fa0300000001") << quint8(0x91) << quint8(0x81);
        QTest::newRow("020300020001 25f9")
            << QByteArray::fromHex("020300020001") << quint8(0x25) << quint8(0xF9);
        QTest::newRow("02060a0027109 01d")
            << QByteArray::fromHex("02060a002710") << quint8(0x90) << quint8(0x1D);
        QTest::newRow("01060b000002 0a2f")
            << QByteArray::fromHex("01060b000002") << quint8(0x0A) << quint8(0x2F);
    }
    void crcOfRequest()
    {
        // Each head is six bytes long, which is why the length given to crc16 below is a fixed 6.
        QFETCH(QByteArray, head);
        QFETCH(quint8, firstByte);
        QFETCH(quint8, secondByte);
        // Trailing bytes past j must not count.
        const quint16 crc = crc16(head + QByteArray("\xAA\x55", 2), 6);
        // For the first row the CRC is 0x0BC4, so C4 goes on the line before 0B.
        QCOMPARE(quint8(crc & 0xFF), firstByte);
        QCOMPARE(quint8(crc >> 8), secondByte);
    }

    void checkValue()
    {
        // 0x4B37 is the published check value of CRC-16/MODBUS for these nine digits.
        QCOMPARE(crc16Value("123456789"), quint16(0x4B37));
        QCOMPARE(crc16("123456789", 9), quint16(0x4B37));
        // The tenth character lies past the given length and must leave the result unchanged.
        QCOMPARE(crc16("1234567890", 9), quint16(0x4B37));
    }

    void frameEndsWithCrcLowByteFirst()
    {
        // The caller passes the six bytes without a CRC; the function appends two, making eight.
        const QByteArray frame = buildRequestFrame({0x01, 0x03, 0x00, 0x00, 0x00, 0x02});
        QCOMPARE(frame.toHex(), QByteArray("010300000002c40b"));
        // Any correct frame run through the CRC again leaves zero.
        QCOMPARE(crc16Value(frame), quint16(0));
    }

    void formatHex_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        // The values sit where the text changes form: 9 to 10 brings the first letter, 15 to 16
        // carries into the upper digit, and 255 is the largest byte. Naming std::pair once fixes
        // the type for the rest of the list.
        for (const auto &[v, t] :
             {std::pair{0, "00"}, {9, "09"}, {10, "0A"}, {15, "0F"}, {16, "10"}, {171, "AB"}, {255, "FF"}})
            QTest::newRow(t) << v << QString::fromLatin1(t);
    }
    void formatHex()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(FormatHex(quint8(value)), text);
    }

    void hexTexts()
    {
        const QByteArray request = QByteArray::fromHex("010300000002c40b");
        // The request text puts a space after each byte, the last included: 8 × 3 = 24 characters.
        // The answer text puts it in front instead.
        QCOMPARE(requestHexText(request), QStringLiteral("01 03 00 00 00 02 C4 0B "));
        QCOMPARE(requestHexText(request).size(), 24);
        // fromHex skips the space inside the literal, so this is still the nine-byte answer.
        const QByteArray answer = QByteArray::fromHex("0103040929 0a282ed9");
        QCOMPARE(answerHexText(answer), QStringLiteral(" 01 03 04 09 29 0A 28 2E D9"));
        QCOMPARE(answerHexText(QByteArray()), QString());
    }
};

QTEST_APPLESS_MAIN(TestFrames)
#include "tst_frames.moc"
