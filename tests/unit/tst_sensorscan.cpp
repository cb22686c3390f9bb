// The sensor scan against a fake line with sensors behind it: which rates and addresses it finds,
// how it tells a collision from noise, that it stops when asked, and that the window's receive
// handler sees nothing of it and gets its line back as it was. Rows are named by what the line
// carries.
#include "fakelinelink.h"
#include "linkview.h"
#include "receivehandler.h"
#include "recordingmessages.h"
#include "referencecrc.h"
#include "sender.h"
#include "sensorscan.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <array>
#include <functional>

Q_DECLARE_METATYPE(ScanEnd)

// Chunks each rate's listener hears, by rate.
using Answers = QMap<int, QList<QByteArray>>;

namespace {



QByteArray framed(const char *hex)
{
    return withReferenceCrc(QByteArray::fromHex(hex));
}

// A sensor's answer to a read of one register.
QByteArray oneRegisterAnswer(int address, quint8 value)
{
    const char head[] = {char(address), 3, 2, 0, char(value)};
    return withReferenceCrc(QByteArray(head, sizeof head));
}

// Two answers on the line at once: RS-485 drivers pull a bit low if either does.
QByteArray anded(const QByteArray &a, const QByteArray &b)
{
    QByteArray out = a;
    for (int i = 0; i < out.size(); ++i)
        out[i] = char(quint8(a[i]) & quint8(b[i]));
    return out;
}

// The address read through 250, as the sensor's documentation gives it.
const QByteArray ReadThrough250 = QByteArray::fromHex("fa0300000001" "9181");

// Sensors behind the fake line: each written request gets the chunks `answer` gives for it at the
// rate the line was set to, delivered after the event loop turns, as a real line would.
class Bus : public QObject
{
public:
    using Answer = std::function<QList<QByteArray>(const QByteArray &request, qint32 rate)>;

    Bus(FakeLineLink &link, Answer answer) : m_link(link), m_answer(std::move(answer))
    {
        connect(&link, &LineLink::dataWritten, this, [this](const QByteArray &request) {
            const qint32 rate = m_link.settings().baudRate;
            rates << rate;
            const QList<QByteArray> chunks = m_answer(request, rate);
            QTimer::singleShot(0, this, [this, chunks] {
                for (const QByteArray &chunk : chunks)
                    m_link.receive(chunk);
            });
        });
    }
    QList<qint32> rates; // the line's rate at each write

private:
    FakeLineLink &m_link;
    Answer m_answer;
};

// The window's side of the line, to see that the scan leaves it alone.
class SeenView : public LinkView
{
public:
    QString stationIdText() const override { return QStringLiteral("1"); }
    void setStationIdText(const QString &) override { ++changes; }
    QString funIdText() const override { return QStringLiteral("3"); }
    QString startIdText() const override { return QStringLiteral("0"); }
    QString dataLengthText() const override { return QStringLiteral("2"); }
    void setDataLengthText(const QString &) override { ++changes; }
    void setCommandText(const QString &) override { ++changes; }
    void setReceiveText(const QString &) override { ++changes; }
    void showState(LinkState) override { ++changes; }
    int changes = 0;
};

QStringList findsOf(const QList<ScanFind> &finds)
{
    QStringList out;
    for (const ScanFind &f : finds)
        out << (f.collided ? QStringLiteral("%1=collided").arg(f.baudRate)
                           : QStringLiteral("%1=%2").arg(f.baudRate).arg(f.address));
    return out;
}

struct Run
{
    QList<ScanFind> finds;
    std::optional<ScanEnd> end;
};

// Connects before the run starts and waits for its end.
Run runScan(SensorScan &scan, const std::function<bool()> &start)
{
    Run run;
    QObject::connect(&scan, &SensorScan::found, [&run](const ScanFind &f) { run.finds << f; });
    QObject::connect(&scan, &SensorScan::finished, [&run](ScanEnd e) { run.end = e; });
    if (!start())
        return run;
    if (!QTest::qWaitFor([&run] { return run.end.has_value(); }, 30000))
        qWarning("the scan did not end");
    QObject::disconnect(&scan, nullptr, nullptr, nullptr);
    return run;
}

} // namespace

class TestSensorScan : public QObject
{
    Q_OBJECT
private slots:
    void rates_data()
    {
        QTest::addColumn<Answers>("answers"); // by rate, in chunks
        QTest::addColumn<QStringList>("finds");

        const QByteArray from7 = framed("0703020007");
        QTest::newRow("07030200077 at 9600") << Answers{{9600, {from7}}} << QStringList{"9600=7"};
        QTest::newRow("0703|02|00077 in pieces at 19200")
            << Answers{{19200, {from7.left(2), from7.mid(2, 1), from7.mid(3)}}} << QStringList{"19200=7"};
        QTest::newRow("echo fa03..9181 then 0c answer at 14400")
            << Answers{{14400, {ReadThrough250, framed("0c0302000c")}}} << QStringList{"14400=12"};
        QTest::newRow("noise a5173c at 4800, 01 answer at 14400")
            << Answers{{4800, {QByteArray::fromHex("a5173c")}}, {14400, {framed("0103020001")}}}
            << QStringList{"14400=1"};
        QTest::newRow("03 and 05 ANDed at 19200 is a collision")
            << Answers{{19200, {anded(framed("0303020003"), framed("0503020005"))}}}
            << QStringList{"19200=collided"};
        QTest::newRow("noise of the answer's length at 9600 is no collision")
            << Answers{{9600, {QByteArray::fromHex("f7e1a90455c3d2")}}} << QStringList{};
        QTest::newRow("010302 cut short at 4800") << Answers{{4800, {QByteArray::fromHex("010302")}}}
                                                 << QStringList{};
        QTest::newRow("nothing anywhere") << Answers{} << QStringList{};
    }
    void rates()
    {
        QFETCH(Answers, answers);
        QFETCH(QStringList, finds);

        FakeLineLink link;
        QVERIFY(link.open({3, 19200}));
        RequestState state;
        Bus bus(link, [&answers](const QByteArray &, qint32 rate) { return answers.value(rate); });
        SensorScan scan(link, state);
        scan.setAnswerTimeout(300);
        const Run run = runScan(scan, [&scan] { return scan.scanRates(SensorScan::standardRates()); });

        QCOMPARE(run.end, std::optional<ScanEnd>(ScanEnd::Completed));
        QCOMPARE(findsOf(run.finds), finds);
        QCOMPARE(bus.rates, (QList<qint32>{4800, 9600, 14400, 19200}));
        QCOMPARE(link.written, QList<QByteArray>(4, ReadThrough250));
        QCOMPARE(link.settings().baudRate, 19200);
    }

    void addresses_data()
    {
        QTest::addColumn<QList<int>>("sensors");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QStringList>("finds");
        QTest::newRow("3, 7 and 10 in 1-12") << QList<int>{3, 7, 10} << 1 << 12
                                            << QStringList{"9600=3", "9600=7", "9600=10"};
        QTest::newRow("1 and 12 at the ends of 1-12") << QList<int>{1, 12} << 1 << 12
                                                     << QStringList{"9600=1", "9600=12"};
        QTest::newRow("5 outside 1-4") << QList<int>{5} << 1 << 4 << QStringList{};
        QTest::newRow("0-2 starts at 1") << QList<int>{1} << 0 << 2 << QStringList{"9600=1"};
        QTest::newRow("two at 4 collide") << QList<int>{4, 4} << 3 << 5 << QStringList{"9600=collided"};
    }
    void addresses()
    {
        QFETCH(QList<int>, sensors);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QStringList, finds);

        FakeLineLink link;
        QVERIFY(link.open({1, 4800}));
        RequestState state;
        Bus bus(link, [&sensors](const QByteArray &request, qint32 rate) -> QList<QByteArray> {
            const int address = quint8(request[0]);
            if (rate != 9600 || request.mid(1, 5) != QByteArray::fromHex("0300000001"))
                return {};
            QByteArray line;
            for (int i = 0; i < sensors.size(); ++i) {
                if (sensors[i] != address)
                    continue;
                // Sensors at one address still differ in what they measure.
                const QByteArray answer = oneRegisterAnswer(address, quint8(0x21 + 0x10 * i));
                line = line.isEmpty() ? answer : anded(line, answer);
            }
            return {line};
        });
        SensorScan scan(link, state);
        scan.setAnswerTimeout(200);
        const Run run = runScan(scan, [&] { return scan.scanAddresses(9600, first, last); });

        QCOMPARE(run.end, std::optional<ScanEnd>(ScanEnd::Completed));
        QCOMPARE(findsOf(run.finds), finds);
        QCOMPARE(link.written.size(), last - qMax(1, first) + 1);
        QCOMPARE(link.written.first(), withReferenceCrc(QByteArray(1, char(qMax(1, first))) +
                                                    QByteArray::fromHex("0300000001")));
        QCOMPARE(link.settings().baudRate, 4800);
    }

    // The window had a poll out (threshold 7) when the scan began; nothing the scan heard, line
    // errors included, reached its receive handler, and the poll's threshold and rate came back.
    void windowSeesNothingAndGetsItsLineBack()
    {
        FakeLineLink link;
        QVERIFY(link.open({1, 19200}));
        RequestState state;
        SeenView view;
        RecordingMessages messages;
        Sender sender(link, state, view, messages);
        PanelContext windowLink{link, state, view, messages, sender};
        int counted = 0;
        ReceiveHandler receive(windowLink, [&counted](qint32) { ++counted; });
        int branchRuns = 0;
        receive.setBranch(RequestKind::Poll, [&branchRuns](const QByteArray &) { ++branchRuns; });
        state.kind = RequestKind::Poll;
        link.expect(7);

        Bus bus(link, [&link](const QByteArray &, qint32 rate) -> QList<QByteArray> {
            if (rate == 4800)
                link.fail(LineError::Framing);
            return rate == 9600 ? QList<QByteArray>{framed("0203020002")} : QList<QByteArray>{};
        });
        SensorScan scan(link, state);
        scan.setAnswerTimeout(200);
        const Run run = runScan(scan, [&scan] { return scan.scanRates(SensorScan::standardRates()); });

        QCOMPARE(findsOf(run.finds), QStringList{"9600=2"});
        QCOMPARE(counted, 0);
        QCOMPARE(branchRuns, 0);
        QCOMPARE(view.changes, 0);
        QVERIFY(!state.lineLent);
        QCOMPARE(link.expected(), 7);
        QCOMPARE(link.settings().baudRate, 19200);
        QVERIFY(link.takeArrived().isEmpty());

        // The next poll answer is the window's again.
        link.receive(framed("010304000a0014"));
        QCOMPARE(counted, 1);
        QCOMPARE(branchRuns, 1);
    }

    void stopEndsAfterTheRequestOut()
    {
        FakeLineLink link;
        QVERIFY(link.open({1, 9600}));
        RequestState state;
        SensorScan scan(link, state);
        scan.setAnswerTimeout(300);
        QSignalSpy ended(&scan, &SensorScan::finished);
        QVERIFY(scan.scanAddresses(9600, 1, 247));
        QVERIFY(QTest::qWaitFor([&link] { return link.written.size() == 2; }, 10000));
        scan.stop();
        QVERIFY(scan.isRunning()); // the second request's timeout is still to run
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.first().first().value<ScanEnd>(), ScanEnd::Stopped);
        QCOMPARE(link.written.size(), 2);
        QCOMPARE(scan.probesDone(), 2);
        QVERIFY(!state.lineLent);
        // Nothing goes out after the end.
        QTest::qWait(400);
        QCOMPARE(link.written.size(), 2);
    }

    void closedPortEndsAtOnce()
    {
        FakeLineLink link;
        link.expect(1);
        RequestState state;
        SensorScan scan(link, state);
        const Run run = runScan(scan, [&scan] { return scan.scanRates(SensorScan::standardRates()); });
        QCOMPARE(run.end, std::optional<ScanEnd>(ScanEnd::PortClosed));
        QVERIFY(link.written.isEmpty());
        QVERIFY(!state.lineLent);
        QCOMPARE(link.expected(), 1);
    }

    void timeLeftCountsTheProbesToGo()
    {
        FakeLineLink link;
        QVERIFY(link.open({1, 9600}));
        RequestState state;
        SensorScan scan(link, state);
        scan.setAnswerTimeout(1000);
        QVERIFY(scan.scanAddresses(9600, 1, 10));
        QVERIFY(!scan.scanRates(SensorScan::standardRates())); // one run at a time
        QVERIFY(QTest::qWaitFor([&link] { return link.written.size() == 1; }, 10000));
        // Nine whole timeouts after the one running.
        QVERIFY(scan.msLeft() > 9000);
        QVERIFY(scan.msLeft() <= 10000);
        scan.stop();
        QSignalSpy ended(&scan, &SensorScan::finished);
        QVERIFY(ended.wait(10000));
        QCOMPARE(scan.msLeft(), 0);
    }
};

QTEST_MAIN(TestSensorScan)
#include "tst_sensorscan.moc"
