// The link's side of a Modbus TCP gateway: requests numbered one after another, and what comes
// back cut into ADUs however the network splits it, each either the awaited request's answer or a
// stray that must never pass for it. Every way of cutting the bytes into two or three pieces is
// tried, so that a header or a PDU torn anywhere is put back together.
#include "mbap.h"
#include "referencecrc.h"

#include <QTest>

namespace {

QByteArray rtu(const QByteArray &hex)
{
    return withReferenceCrc(QByteArray::fromHex(hex));
}

// What a gateway sends back: identifier, protocol 0, length, unit and PDU.
QByteArray adu(quint16 id, const QByteArray &unitAndPduHex)
{
    const QByteArray body = QByteArray::fromHex(unitAndPduHex);
    QByteArray bytes;
    bytes.append(char(id >> 8)).append(char(id & 0xFF)).append('\0').append('\0');
    bytes.append(char(body.size() >> 8)).append(char(body.size() & 0xFF));
    return bytes + body;
}

// "answer <rtu hex>" or "stray <id> <rtu hex>" for each ADU taken.
QStringList described(const QList<modbus::MbapMaster::Arrived> &arrived)
{
    QStringList lines;
    for (const auto &a : arrived) {
        const QString frame = QString::fromLatin1(a.adu.rtuFrame.toHex(' '));
        lines << (a.answer ? QStringLiteral("answer ") + frame
                           : QStringLiteral("stray %1 ").arg(a.adu.transactionId) + frame);
    }
    return lines;
}

QList<QList<QByteArray>> cuts(const QByteArray &bytes)
{
    QList<QList<QByteArray>> all{{bytes}};
    for (qsizetype first = 1; first < bytes.size(); ++first) {
        all.append({bytes.left(first), bytes.mid(first)});
        for (qsizetype second = first + 1; second < bytes.size(); ++second)
            all.append({bytes.left(first), bytes.mid(first, second - first), bytes.mid(second)});
    }
    return all;
}

} // namespace

class MbapMasterTest : public QObject
{
    Q_OBJECT

private slots:
    void requestsAreNumbered_data()
    {
        QTest::addColumn<QList<QByteArray>>("requests");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("010300000002 then 010300020001")
            << QList<QByteArray>{rtu("010300000002"), rtu("010300020001")}
            << QStringList{"00 01 00 00 00 06 01 03 00 00 00 02", "00 02 00 00 00 06 01 03 00 02 00 01"};
        QTest::newRow("too short uses no identifier")
            << QList<QByteArray>{QByteArray::fromHex("0103"), rtu("07060a000001")}
            << QStringList{"", "00 01 00 00 00 06 07 06 0a 00 00 01"};
    }

    void requestsAreNumbered()
    {
        QFETCH(QList<QByteArray>, requests);
        QFETCH(QStringList, sent);
        modbus::MbapMaster master;
        QStringList wire;
        for (const QByteArray &request : requests)
            wire << QString::fromLatin1(master.request(request).value_or(QByteArray()).toHex(' '));
        QCOMPARE(wire, sent);
    }

    void answersTornAnywhere_data()
    {
        QTest::addColumn<int>("requests"); // how many requests went out; the last one awaits
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("taken");
        const QString readAnswer = QString::fromLatin1(rtu("010304092927 10").toHex(' '));
        QTest::newRow("00010000000701030409292710: the answer")
            << 1 << adu(1, "010304092927 10") << QStringList{"answer " + readAnswer};
        QTest::newRow("0001000000030183 0b: gateway exception 0B")
            << 1 << adu(1, "01830b")
            << QStringList{"answer " + QString::fromLatin1(rtu("01830b").toHex(' '))};
        QTest::newRow("late answer to request 1, then request 2's")
            << 2 << adu(1, "010304092927 10") + adu(2, "010304 0a28 2710")
            << QStringList{"stray 1 " + readAnswer,
                           "answer " + QString::fromLatin1(rtu("0103040a282710").toHex(' '))};
        QTest::newRow("answer, then a second copy of it")
            << 1 << adu(1, "010304092927 10") + adu(1, "010304092927 10")
            << QStringList{"answer " + readAnswer, "stray 1 " + readAnswer};
        QTest::newRow("an identifier nobody used")
            << 1 << adu(0x4242, "010304092927 10") << QStringList{"stray 16962 " + readAnswer};
    }

    void answersTornAnywhere()
    {
        QFETCH(int, requests);
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, taken);
        for (const QList<QByteArray> &pieces : cuts(stream)) {
            modbus::MbapMaster master;
            for (int i = 0; i < requests; ++i)
                QVERIFY(master.request(rtu("010300000002")));
            QList<modbus::MbapMaster::Arrived> arrived;
            for (const QByteArray &piece : pieces)
                arrived += master.take(piece);
            QCOMPARE(described(arrived), taken);
            QVERIFY(!master.broken());
        }
    }

    // Identifiers count up and skip 0 when they wrap: a gateway that clears the identifier of its
    // answers never matches a request.
    void identifiersSkipZero()
    {
        modbus::MbapMaster master;
        for (int i = 1; i < 0xFFFF; ++i)
            QVERIFY(master.request(rtu("010300000002")));
        QCOMPARE(master.awaited(), std::optional<quint16>(0xFFFE));
        QCOMPARE(master.request(rtu("010300000002"))->left(2), QByteArray::fromHex("ffff"));
        QCOMPARE(master.request(rtu("010300000002"))->left(2), QByteArray::fromHex("0001"));
        QCOMPARE(master.awaited(), std::optional<quint16>(1));
        QCOMPARE(described(master.take(adu(0, "010304092927 10"))).value(0).left(7), QStringLiteral("stray 0"));
    }

    void brokenStreamIsSaid_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::newRow("protocol 1") << QByteArray::fromHex("000100010006010300000002");
        QTest::newRow("length 1") << QByteArray::fromHex("00010000000101");
        QTest::newRow("length 65535") << QByteArray::fromHex("00010000ffff01030409");
        QTest::newRow("RTU bytes on a Modbus TCP connection") << rtu("010304092927 10");
    }

    void brokenStreamIsSaid()
    {
        QFETCH(QByteArray, stream);
        modbus::MbapMaster master;
        QVERIFY(master.request(rtu("010300000002")));
        QCOMPARE(described(master.take(stream)), QStringList());
        QVERIFY(master.broken());
        // The header that broke it is kept to be shown: the gateway's fault, in its own bytes.
        QCOMPARE(master.brokenHeader(), stream.left(modbus::MbapHeaderLength));
        // A new connection starts clean, and its numbers go on: an answer for the old one is a stray.
        master.restart();
        QVERIFY(!master.broken());
        QVERIFY(!master.awaited());
        const auto second = master.request(rtu("010300000002"));
        QVERIFY(second);
        QCOMPARE(master.awaited(), std::optional<quint16>(2));
        QCOMPARE(described(master.take(adu(1, "010304092927 10"))).value(0).left(7),
                 QStringLiteral("stray 1"));
    }
};

QTEST_MAIN(MbapMasterTest)
#include "tst_mbapmaster.moc"
