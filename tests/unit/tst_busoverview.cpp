// The bus overview's engine against a fake line with sensors behind it: what each turn yields for a
// sensor that answers, one that stays silent, one a gateway says is silent and one whose CRC is
// wrong, a silent sensor left alone after three failures, and the line given back as it was on 停止,
// on a lost port and on a closed one. Rows are named by what the line carries.
#include "busoverview.h"
#include "fakelinelink.h"
#include "logconfig.h"
#include "referencecrc.h"
#include "requeststate.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

Q_DECLARE_METATYPE(OverviewEnd)

using Sensors = QMap<int, QString>; // address: "ok", "bad-crc", "exception", "gateway-silent"

namespace {

// A sensor's answer to the read of registers 0 and 1: moisture 12.34 %, temperature 21.50 ℃ plus
// its address in hundredths, so that every sensor's values differ.
QByteArray answerOf(int address)
{
    const int moisture = 1234 + address, temperature = 2150 + address;
    const char head[] = {
        char(address),           3, 4, char(moisture >> 8), char(moisture & 0xFF), char(temperature >> 8),
        char(temperature & 0xFF)};
    return withReferenceCrc(QByteArray(head, sizeof head));
}

// Sensors behind the fake line, each answering as its kind says, after the event loop turns as a
// real line would; an address with no sensor stays silent.
class Bus : public QObject
{
public:
    Bus(FakeLineLink &link, Sensors sensors) : m_link(link), m_sensors(std::move(sensors))
    {
        connect(&link, &LineLink::dataWritten, this, [this](const QByteArray &request) {
            const int address = quint8(request[0]);
            QByteArray answer;
            const QString kind = m_sensors.value(address);
            if (kind == QLatin1String("ok")) {
                answer = answerOf(address);
            } else if (kind == QLatin1String("bad-crc")) {
                answer = answerOf(address);
                answer[answer.size() - 1] = char(answer.back() ^ 0x5A);
            } else if (kind == QLatin1String("exception")) {
                answer = withReferenceCrc(QByteArray::fromHex("8302").prepend(char(address)));
            } else if (kind == QLatin1String("gateway-silent")) {
                // What a Modbus gateway answers for a sensor of its line that did not answer it.
                answer = withReferenceCrc(QByteArray::fromHex("830B").prepend(char(address)));
            }
            if (!answer.isEmpty())
                QTimer::singleShot(0, this, [this, answer] { m_link.receive(answer); });
        });
    }

private:
    FakeLineLink &m_link;
    Sensors m_sensors;
};

QString described(const fieldlog::FieldReading &r)
{
    QString text = QStringLiteral("%1 %2").arg(r.sensor.address).arg(fieldlog::outcomeKey(r.outcome));
    if (r.moisturePercent)
        text += QStringLiteral(" %1").arg(*r.moisturePercent);
    if (r.temperatureC)
        text += QStringLiteral(" %1").arg(*r.temperatureC);
    return text;
}

struct Run
{
    QStringList readings;
    QStringList changes;
    QList<bool> timed; // whether each reading had a response time
    std::optional<OverviewEnd> end;
};

// Starts the engine on addresses, stops it after count turns and waits for the line to come back.
Run run(BusOverview &overview, const QList<int> &addresses, int count)
{
    Run run;
    QObject::connect(&overview, &BusOverview::polled, [&](const fieldlog::FieldReading &r) {
        run.readings << described(r);
        run.timed << r.responseMs.has_value();
        if (run.readings.size() == count)
            overview.stop();
    });
    QObject::connect(&overview, &BusOverview::backingOffChanged, [&run](int address, bool on) {
        run.changes << QStringLiteral("%1 %2").arg(address).arg(on ? "left alone" : "back");
    });
    QObject::connect(&overview, &BusOverview::finished, [&run](OverviewEnd e) { run.end = e; });
    if (!overview.start(addresses))
        return run;
    if (!QTest::qWaitFor([&run] { return run.end.has_value(); }, 30000))
        qWarning("the overview did not end");
    QObject::disconnect(&overview, nullptr, nullptr, nullptr);
    return run;
}

QStringList times(int n, const QString &text)
{
    return QStringList(n, text);
}

} // namespace

class TestBusOverview : public QObject
{
    Q_OBJECT
private slots:
    void turns_data()
    {
        QTest::addColumn<Sensors>("sensors");
        QTest::addColumn<QList<int>>("addresses");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("readings");
        QTest::addColumn<QStringList>("changes");

        QTest::newRow("03 answers 04d5 0869 three times")
            << Sensors{{3, "ok"}} << QList<int>{3} << 3 << times(3, "3 ok 12.37 21.53") << QStringList{};
        QTest::newRow("3 and 5 answer in turn")
            << Sensors{{3, "ok"}, {5, "ok"}} << QList<int>{5, 3} << 4
            << QStringList{"5 ok 12.39 21.55", "3 ok 12.37 21.53", "5 ok 12.39 21.55", "3 ok 12.37 21.53"}
            << QStringList{};
        // Three failures in a row, then 5 waits its backoff while 3 goes on alone.
        QTest::newRow("silent 5 beside 3 is left alone after three")
            << Sensors{{3, "ok"}} << QList<int>{3, 5} << 12
            << QStringList{"3 ok 12.37 21.53", "5 no_answer",      "3 ok 12.37 21.53",
                           "5 no_answer",      "3 ok 12.37 21.53", "5 no_answer"} +
                   times(6, "3 ok 12.37 21.53")
            << QStringList{"5 left alone"};
        QTest::newRow("07 with a wrong CRC is a failure")
            << Sensors{{7, "bad-crc"}, {3, "ok"}} << QList<int>{7, 3} << 8
            << QStringList{"7 bad_crc", "3 ok 12.37 21.53", "7 bad_crc", "3 ok 12.37 21.53", "7 bad_crc"} +
                   times(3, "3 ok 12.37 21.53")
            << QStringList{"7 left alone"};
        // An exception is an answer: the sensor is there, and is not left alone.
        QTest::newRow("09 83 02 refuses and is polled on")
            << Sensors{{9, "exception"}} << QList<int>{9} << 4 << times(4, "9 exception") << QStringList{};
        // Except a gateway's 0B: the gateway answered, the sensor behind it did not.
        QTest::newRow("05 83 0B through a gateway is left alone after three")
            << Sensors{{3, "ok"}, {5, "gateway-silent"}} << QList<int>{3, 5} << 12
            << QStringList{"3 ok 12.37 21.53", "5 exception",      "3 ok 12.37 21.53",
                           "5 exception",      "3 ok 12.37 21.53", "5 exception"} +
                   times(6, "3 ok 12.37 21.53")
            << QStringList{"5 left alone"};
    }
    void turns()
    {
        QFETCH(Sensors, sensors);
        QFETCH(QList<int>, addresses);
        QFETCH(int, count);
        QFETCH(QStringList, readings);
        QFETCH(QStringList, changes);

        FakeLineLink link;
        QVERIFY(link.open({1, 9600}));
        RequestState state;
        Bus bus(link, sensors);
        BusOverview overview(link, state);
        overview.setAnswerTimeout(100);
        overview.setInterval(0);
        const Run result = run(overview, addresses, count);

        QCOMPARE(result.end, std::optional<OverviewEnd>(OverviewEnd::Stopped));
        QCOMPARE(result.readings, readings);
        QCOMPARE(result.changes, changes);
        // Every answer that came is timed, silence is not.
        for (int i = 0; i < result.readings.size(); ++i)
            QCOMPARE(result.timed[i], !result.readings[i].contains(QLatin1String("no_answer")));
        // One request per turn, each the read of registers 0 and 1 of its sensor.
        QCOMPARE(link.written.size(), count);
        for (int i = 0; i < count; ++i) {
            const int address = result.readings[i].section(u' ', 0, 0).toInt();
            QCOMPARE(link.written[i],
                     withReferenceCrc(QByteArray::fromHex("0300000002").prepend(char(address))));
        }
        QCOMPARE(link.settings().baudRate, 9600);
    }

    // Nothing goes out before 开始; 停止 lets the request out finish, sends nothing more, and gives
    // the line back with the window's threshold and rate as they were.
    void stopGivesTheLineBack()
    {
        FakeLineLink link;
        QVERIFY(link.open({2, 4800}));
        link.expect(7);
        RequestState state;
        BusOverview overview(link, state);
        overview.setAnswerTimeout(300);
        QTest::qWait(100);
        QVERIFY(link.written.isEmpty());

        QSignalSpy ended(&overview, &BusOverview::finished);
        QSignalSpy polled(&overview, &BusOverview::polled);
        QVERIFY(overview.start({4, 6}));
        QVERIFY(state.lineLent);
        QVERIFY(!overview.start({4})); // one run at a time
        QVERIFY(QTest::qWaitFor([&link] { return link.written.size() == 1; }, 10000));
        overview.stop();
        QVERIFY(overview.isRunning()); // the silent sensor's timeout is still to run
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.first().first().value<OverviewEnd>(), OverviewEnd::Stopped);
        QCOMPARE(polled.size(), 1);
        QVERIFY(!state.lineLent);
        QCOMPARE(link.expected(), 7);
        QCOMPARE(link.settings().baudRate, 4800);
        QCOMPARE(link.settings().port, 2);
        QTest::qWait(400);
        QCOMPARE(link.written.size(), 1);
    }

    void endsWithoutItsPort_data()
    {
        QTest::addColumn<bool>("openAtStart");
        QTest::addColumn<OverviewEnd>("end");
        QTest::addColumn<int>("written");
        QTest::newRow("port never opened") << false << OverviewEnd::PortClosed << 0;
        QTest::newRow("adapter unplugged during a turn") << true << OverviewEnd::PortLost << 1;
    }
    void endsWithoutItsPort()
    {
        QFETCH(bool, openAtStart);
        QFETCH(OverviewEnd, end);
        QFETCH(int, written);

        FakeLineLink link;
        if (openAtStart)
            QVERIFY(link.open({1, 9600}));
        link.expect(3);
        RequestState state;
        BusOverview overview(link, state);
        overview.setAnswerTimeout(5000);
        QSignalSpy ended(&overview, &BusOverview::finished);
        QVERIFY(overview.start({1, 2}));
        if (openAtStart) {
            QVERIFY(QTest::qWaitFor([&link] { return link.written.size() == 1; }, 10000));
            link.unplug();
        }
        QVERIFY(!ended.isEmpty() || ended.wait(10000));
        QCOMPARE(ended.first().first().value<OverviewEnd>(), end);
        QCOMPARE(link.written.size(), written);
        QVERIFY(!state.lineLent);
        QCOMPARE(link.expected(), 3);
        QVERIFY(!overview.isRunning());
    }

    // The scan has the line: the overview does not start, and sends nothing.
    void refusedWhileTheLineIsLent()
    {
        FakeLineLink link;
        QVERIFY(link.open({1, 9600}));
        RequestState state;
        state.lineLent = true;
        BusOverview overview(link, state);
        QVERIFY(!overview.start({1}));
        QVERIFY(!overview.start({}));
        QTest::qWait(50);
        QVERIFY(link.written.isEmpty());
        QVERIFY(state.lineLent);
    }

    void rangeText_data()
    {
        QTest::addColumn<QList<int>>("addresses");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << QList<int>{7} << "7";
        QTest::newRow("a run") << QList<int>{1, 2, 3, 4} << "1-4";
        QTest::newRow("two apart are listed") << QList<int>{8, 7} << "7,8";
        QTest::newRow("unsorted with a run and twice")
            << QList<int>{15, 3, 1, 2, 12, 3, 10, 11} << "1-3,10-12,15";
        QTest::newRow("none") << QList<int>{} << "";
    }
    void rangeText()
    {
        QFETCH(QList<int>, addresses);
        QFETCH(QString, text);
        QCOMPARE(addressRangeText(addresses), text);
        // What the box shows reads back as the same addresses.
        if (!addresses.isEmpty()) {
            QList<int> sorted = addresses;
            std::sort(sorted.begin(), sorted.end());
            sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
            QCOMPARE(fieldlog::parseAddressList(text), std::optional<QList<int>>(sorted));
        }
    }
};

QTEST_MAIN(TestBusOverview)
#include "tst_busoverview.moc"
