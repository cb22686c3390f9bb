// The tool window with its COM1 mapped to a network address, end to end against real peers on
// 127.0.0.1: socat as a serial device server (RTU over TCP) and a Modbus TCP gateway made of
// pymodbus, each in front of the simulated sensor on a pty. The poll and a parameter read, and
// what goes wrong on a network: nobody listening, a connection never answered, the connection
// dropped mid-answer, the gateway's exception 0B, a silent sensor behind a live gateway, an answer
// with another transaction's identifier; and the port reconnected once its peer is back.
#include "clientarea.h"
#include "e2efixture.h"
#include "linemonitor.h"
#include "mainwindowfixture.h"
#include "networkbench.h"
#include "portlink.h"
#include "portreconnect.h"
#include "sensorscan.h"
#include "simbench.h"
#include "skiporfail.h"
#include "tooloptions.h"
#include "trafficrow.h"
#include "traffictexts.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

constexpr int Patience = 15000; // ms; a loaded machine may be slow, nothing is timed against it

using Peer = NetworkBench::Peer;

// The bytes of a pymodbus log line's hex ("0x0 0x1 0x3" or b'000103').
QByteArray bytesOfPymodbusHex(const QString &line)
{
    const QRegularExpression quoted(QStringLiteral("b'([0-9a-f]*)'"));
    if (const auto match = quoted.match(line); match.hasMatch())
        return QByteArray::fromHex(match.captured(1).toLatin1());
    QByteArray bytes;
    const QRegularExpression each(QStringLiteral("0x([0-9a-f]{1,2})"));
    for (auto it = each.globalMatch(line); it.hasNext();)
        bytes.append(char(it.next().captured(1).toInt(nullptr, 16)));
    return bytes;
}

// The simulated sensor on a pty, a network peer in front of it, and the whole tool window over
// the window's own link in a private home whose ports/com1 names the peer's address.
class NetworkWindow : public WindowDriver
{
public:
    ~NetworkWindow()
    {
        m_window.reset();
        m_link.reset();
    }

    bool startSensor(const QStringList &options, QString *error)
    {
        return m_bench.startLine(error) &&
               m_bench.startSimulator(E2EFixture::simulatorProgram(), options, error);
    }

    // gatewaySeconds: how long the gateway waits for the sensor before answering for it.
    bool startPeer(Peer peer, QString *error, const QStringList &gatewayUnits = {}, int gatewaySeconds = 1)
    {
        m_peer = peer;
        if (m_port == 0)
            m_port = NetworkBench::freePort();
        return m_network.start(peer, m_bench.clientDevice(), m_port, error, gatewaySeconds, gatewayUnits);
    }

    void stopPeer() { m_network.stop(m_peer); }

    // COM1 is this address; comm.set says COM1 at 9600; ini goes to the tool options.
    bool openWindow(const QString &address, const QByteArray &ini, QString *error)
    {
        m_address = address;
        QDir(m_home.path()).mkpath(QStringLiteral("ports"));
        QFile map(m_home.filePath(QStringLiteral("ports/com1")));
        QFile comm(m_home.filePath(QStringLiteral("comm.set")));
        QFile options(toolOptionsPath(m_home.path()));
        if (!map.open(QIODevice::WriteOnly) || map.write(address.toUtf8() + '\n') <= 0 ||
            !comm.open(QIODevice::WriteOnly) || comm.write("1,9600\r\n") != 8 ||
            !options.open(QIODevice::WriteOnly) || options.write(ini) != ini.size()) {
            *error = QStringLiteral("cannot write the home folder");
            return false;
        }
        map.close();
        comm.close();
        options.close();
        m_link = std::make_unique<PortLink>(m_home.path());
        m_window = std::make_unique<MainWindow>(*m_link, messages, m_home.path());
        m_shell = m_window->findChild<TrafficShell *>();
        m_shell->setDialogs(&dialogs);
        QObject::connect(&m_shell->monitor(), &LineMonitor::transactionClosed, m_window.get(),
                         [this](const Transaction &t) { transactions << t; });
        drive(m_window.get());
        m_window->startUp();
        return true;
    }

    // The address of the peer started (or of a free port when none was).
    QString peerAddress(Peer peer)
    {
        if (m_port == 0)
            m_port = NetworkBench::freePort();
        return NetworkBench::address(peer, m_port);
    }

    PortLink &link() { return *m_link; }
    RequestState &state() { return m_window->client()->state(); }
    SimBench &bench() { return m_bench; }
    NetworkBench &network() { return m_network; }
    QString address() const { return m_address; }
    QString status(const QString &label) const { return m_window->findChild<QLabel *>(label)->text(); }

    // The exchanges closed so far, oldest first.
    QList<Transaction> closed(TransactionKind kind) const
    {
        QList<Transaction> found;
        for (const Transaction &t : transactions) {
            if (t.kind == kind)
                found << t;
        }
        return found;
    }
    bool waitForClosed(TransactionKind kind, int count)
    {
        return QTest::qWaitFor([&] { return closed(kind).size() >= count; }, Patience);
    }
    std::optional<Transaction> lineError(LineFault fault) const
    {
        for (const Transaction &t : transactions) {
            if (t.kind == TransactionKind::LineError && t.lineError == fault)
                return t;
        }
        return std::nullopt;
    }

    QList<Transaction> transactions;
    RecordingMessages messages;
    AnsweringDialogs dialogs;

private:
    SimBench m_bench;
    NetworkBench m_network;
    Peer m_peer = Peer::DeviceServer;
    quint16 m_port = 0;
    QString m_address;
    QTemporaryDir m_home;
    std::unique_ptr<PortLink> m_link;
    std::unique_ptr<MainWindow> m_window;
    TrafficShell *m_shell = nullptr;
};

bool havePeers(Peer peer)
{
    return !SimBench::socatPath().isEmpty() && (peer == Peer::DeviceServer || NetworkBench::havePymodbus());
}

#define REQUIRE_PEERS(peer)                                                                                  \
    do {                                                                                                     \
        if (!havePeers(peer))                                                                                \
            SKIP_OR_FAIL_UNDER_CI("socat or python3-pymodbus (for /usr/bin/python3) is not installed");      \
    } while (false)

#define VERIFY_OK(call)                                                                                      \
    do {                                                                                                     \
        QString callError;                                                                                   \
        QVERIFY2(call, qPrintable(callError));                                                               \
    } while (false)

const QByteArray DefaultOptions = "[options]\nanswerTimeoutMs=1000\n";

} // namespace

Q_DECLARE_METATYPE(Peer)
Q_DECLARE_METATYPE(LineFault)
Q_DECLARE_METATYPE(modbus::Outcome)

class TestE2ENetwork : public QObject
{
    Q_OBJECT
private slots:
    void pollAndParameterRead_data()
    {
        QTest::addColumn<Peer>("peer");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("shown");
        const QStringList pollBoxes{"txtValue_0", "txtValue_1"};
        const QStringList pollShown{"34.56", "-02.50"};
        QTest::newRow("RTU over TCP, poll") << Peer::DeviceServer << "comDoOnce" << pollBoxes << pollShown;
        QTest::newRow("Modbus TCP, poll") << Peer::Gateway << "comDoOnce" << pollBoxes << pollShown;
        QTest::newRow("RTU over TCP, parameter row 0")
            << Peer::DeviceServer << "cmdREAD_0" << QStringList{"txtsetValue_0"} << QStringList{"1.2345"};
        QTest::newRow("Modbus TCP, parameter row 0")
            << Peer::Gateway << "cmdREAD_0" << QStringList{"txtsetValue_0"} << QStringList{"1.2345"};
    }

    void pollAndParameterRead()
    {
        QFETCH(Peer, peer);
        QFETCH(QString, button);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, shown);
        REQUIRE_PEERS(peer);
        NetworkWindow w;
        VERIFY_OK(w.startSensor({"--reg", "0=3456", "--reg", "1=-250", "--reg", "2=12345"}, &callError));
        VERIFY_OK(w.startPeer(peer, &callError));
        VERIFY_OK(w.openWindow(w.peerAddress(peer), DefaultOptions, &callError));
        QVERIFY(w.link().isOpen());
        QVERIFY(w.link().connectMs().has_value()); // connected over the network

        w.click(button);
        QVERIFY(w.waitForClosed(TransactionKind::Exchange, 1));
        const Transaction t = w.closed(TransactionKind::Exchange).constFirst();
        QCOMPARE(t.outcome(), modbus::Outcome::Normal);
        QStringList seen;
        for (const QString &box : boxes)
            seen << w.text(box);
        QCOMPARE(seen, shown);
        QCOMPARE(w.light(), Light::Connected);
        // The window shows RTU frames whatever the network carried: the request the sensor got,
        // and the answer it sent (over Modbus TCP with the CRC computed again by the link).
        QCOMPARE(w.text("txtCommand").trimmed(), w.bench().simulatorLog("rx").constLast());
        QCOMPARE(w.text("txtState"), E2EFixture::shownAs(w.bench().simulatorLog("tx").constLast()));
        QVERIFY(w.messages.shown.isEmpty());

        // The log shows the frames as they went on the network, where that differs: as the
        // gateway says it received the request.
        const TrafficRow request = trafficRow(t, 0);
        if (peer == Peer::Gateway) {
            const QStringList handled = w.network().gatewayLog().filter("Handling data:");
            QVERIFY(!handled.isEmpty());
            QCOMPARE(trafficrowtext::hex(request.networkBytes),
                     trafficrowtext::hex(bytesOfPymodbusHex(handled.constLast())));
            QVERIFY(request.description.contains(trafficrowtext::hex(request.networkBytes)));
        } else {
            QCOMPARE(request.networkBytes, QByteArray());
        }
        QVERIFY(t.networkMs.has_value());
    }

    void openFailureNamed_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("listening"); // a listener that never answers, or nobody at all
        QTest::addColumn<LineFault>("fault");
        QTest::newRow("tcp://, nobody listening") << "tcp://"
                                                  << "127.0.0.1" << false << LineFault::ConnectionRefused;
        QTest::newRow("modbus-tcp://, nobody listening")
            << "modbus-tcp://"
            << "127.0.0.1" << false << LineFault::ConnectionRefused;
        QTest::newRow("tcp://, no such host") << "tcp://"
                                              << "no-such-host.invalid" << false << LineFault::HostNotFound;
        QTest::newRow("modbus-tcp://, connection never answered")
            << "modbus-tcp://"
            << "127.0.0.1" << true << LineFault::NoConnection;
    }

    void openFailureNamed()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, host);
        QFETCH(bool, listening);
        QFETCH(LineFault, fault);
        const UnansweredPort unanswered;
        QVERIFY(unanswered.port() != 0);
        NetworkWindow w;
        const quint16 port = listening ? unanswered.port() : NetworkBench::freePort();
        const QString address = scheme + host + QStringLiteral(":%1").arg(port);
        VERIFY_OK(w.openWindow(address, DefaultOptions, &callError));
        QVERIFY(!w.link().isOpen());
        const std::optional<Transaction> failed = w.lineError(fault);
        QVERIFY2(failed, qPrintable(w.status("lastOutcome")));
        QCOMPARE(failed->lineErrorDetail, address);
        // The status bar names the address and what happened; the hint is a network's.
        QTRY_VERIFY_WITH_TIMEOUT(
            w.status("lastOutcome").startsWith(traffictexts::lineErrorName(fault, address)), Patience);
        QVERIFY(!traffictexts::lineErrorHint(fault).isEmpty());
        QVERIFY(w.messages.shown.isEmpty());
    }

    void droppedMidAnswer_data()
    {
        QTest::addColumn<Peer>("peer");
        QTest::addColumn<QStringList>("sensor");
        QTest::addColumn<int>("bytesBeforeDrop"); // of the answer, seen by the link before the peer goes
        QTest::addColumn<modbus::Outcome>("outcome");
        QTest::newRow("RTU over TCP, answer held")
            << Peer::DeviceServer << QStringList{"--hold"} << 0 << modbus::Outcome::NoAnswer;
        QTest::newRow("RTU over TCP, 4 bytes of the answer in")
            << Peer::DeviceServer << QStringList{"--split", "4:60000"} << 4 << modbus::Outcome::Incomplete;
        QTest::newRow("Modbus TCP, answer held")
            << Peer::Gateway << QStringList{"--hold"} << 0 << modbus::Outcome::NoAnswer;
    }

    void droppedMidAnswer()
    {
        QFETCH(Peer, peer);
        QFETCH(QStringList, sensor);
        QFETCH(int, bytesBeforeDrop);
        QFETCH(modbus::Outcome, outcome);
        REQUIRE_PEERS(peer);
        NetworkWindow w;
        VERIFY_OK(w.startSensor(sensor, &callError));
        // The gateway must not give up on the held answer and answer for the sensor first.
        VERIFY_OK(w.startPeer(peer, &callError, {}, 30));
        VERIFY_OK(w.openWindow(w.peerAddress(peer), "[options]\nanswerTimeoutMs=3000\n", &callError));
        int arrived = 0;
        QObject::connect(&w.link(), &LineLink::dataArrived, &w.link(),
                         [&arrived](const QByteArray &bytes) { arrived += int(bytes.size()); });

        w.click("comDoOnce");
        if (bytesBeforeDrop > 0)
            QTRY_COMPARE_WITH_TIMEOUT(arrived, bytesBeforeDrop, Patience);
        else
            QVERIFY(w.bench().waitForLogLines({"hold"}, 1, Patience));
        w.stopPeer();

        QTRY_VERIFY_WITH_TIMEOUT(w.lineError(LineFault::ConnectionLost).has_value(), Patience);
        QCOMPARE(w.lineError(LineFault::ConnectionLost)->lineErrorDetail, w.address());
        QVERIFY(w.waitForClosed(TransactionKind::Exchange, 1));
        QCOMPARE(w.closed(TransactionKind::Exchange).constFirst().outcome(), outcome);
        QCOMPARE(arrived, bytesBeforeDrop);
        QVERIFY(!w.link().isOpen());
        // Told as a lost port is, and waited for.
        QTRY_VERIFY_WITH_TIMEOUT(w.status("portReconnectStatus")
                                     .startsWith(texts::portLostStatus(1, QString()).section(u' ', 0, 1)),
                                 Patience);
    }

    void reconnectedWhenPeerIsBack_data()
    {
        QTest::addColumn<Peer>("peer");
        QTest::newRow("RTU over TCP") << Peer::DeviceServer;
        QTest::newRow("Modbus TCP") << Peer::Gateway;
    }

    void reconnectedWhenPeerIsBack()
    {
        QFETCH(Peer, peer);
        REQUIRE_PEERS(peer);
        NetworkWindow w;
        VERIFY_OK(w.startSensor({}, &callError));
        VERIFY_OK(w.startPeer(peer, &callError));
        VERIFY_OK(w.openWindow(w.peerAddress(peer), DefaultOptions, &callError));
        w.type("txtTimerSet", "100");
        w.click("cmdOneM");
        QVERIFY(w.waitForClosed(TransactionKind::Exchange, 3));

        w.stopPeer();
        QTRY_VERIFY_WITH_TIMEOUT(w.lineError(LineFault::ConnectionLost).has_value(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(!w.link().isOpen(), Patience);
        VERIFY_OK(w.startPeer(peer, &callError));
        QTRY_VERIFY_WITH_TIMEOUT(w.link().isOpen(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(w.lineError(LineFault::Reopened).has_value(), Patience);
        QVERIFY(w.status("portReconnectStatus")
                    .startsWith(texts::portBackStatus(1, QString()).section(u' ', 0, 1)));

        // The loop's answers resume.
        const int answeredBefore = int(w.closed(TransactionKind::Exchange).size());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<Transaction> exchanges = w.closed(TransactionKind::Exchange);
                int normal = 0;
                for (int i = answeredBefore; i < exchanges.size(); ++i)
                    normal += exchanges.at(i).outcome() == modbus::Outcome::Normal;
                return normal >= 3;
            }(),
            Patience);
        QCOMPARE(w.messages.texts(), QStringList());
        w.click("cmdStopOnce");
    }

    void gatewayException_data()
    {
        QTest::addColumn<QStringList>("sensor");
        QTest::addColumn<QStringList>("routed"); // the gateway's unit identifiers; empty: all
        QTest::addColumn<QByteArray>("ini");
        QTest::newRow("unit 1 not routed (routes 7): 0B")
            << QStringList{} << QStringList{"7"} << DefaultOptions;
        // The gateway answers for a silent sensor itself once its own wait is over; the window waits
        // longer than that.
        QTest::newRow("silent sensor: every answer dropped")
            << QStringList{"--drop", "1"} << QStringList{} << QByteArray("[options]\nanswerTimeoutMs=8000\n");
        QTest::newRow("silent sensor: nobody at address 1")
            << QStringList{"--address", "9"} << QStringList{}
            << QByteArray("[options]\nanswerTimeoutMs=8000\n");
    }

    void gatewayException()
    {
        QFETCH(QStringList, sensor);
        QFETCH(QStringList, routed);
        QFETCH(QByteArray, ini);
        REQUIRE_PEERS(Peer::Gateway);
        NetworkWindow w;
        VERIFY_OK(w.startSensor(sensor, &callError));
        VERIFY_OK(w.startPeer(Peer::Gateway, &callError, routed));
        VERIFY_OK(w.openWindow(w.peerAddress(Peer::Gateway), ini, &callError));
        const QString valueBefore = w.text("txtValue_0");
        w.click("comDoOnce");
        QVERIFY(w.waitForClosed(TransactionKind::Exchange, 1));
        const Transaction t = w.closed(TransactionKind::Exchange).constFirst();

        // What the gateway says it sent, not what we think it should have.
        QVERIFY(w.network().waitForGatewayLog("send: [Exception Response", 1, Patience));
        const QByteArray sent =
            bytesOfPymodbusHex(w.network().gatewayLog().filter("send: [Exception Response").constLast());
        QVERIFY(sent.size() == 9);
        const quint8 code = quint8(sent.at(8));
        QCOMPARE(t.outcome(), modbus::Outcome::Exception);
        QCOMPARE(t.classification.exceptionCode, code);
        QCOMPARE(trafficRow(t, 1).networkBytes, sent);
        QTRY_VERIFY_WITH_TIMEOUT(
            w.status("lastOutcome").startsWith(traffictexts::outcomeName(modbus::Outcome::Exception, code)),
            Patience);
        // Every code a gateway sends is named, with a hint of its own.
        QVERIFY(!traffictexts::exceptionName(code).isEmpty());
        if (!routed.isEmpty())
            QCOMPARE(code, quint8(0x0B));
        QCOMPARE(w.text("txtValue_0"), valueBefore);
        QCOMPARE(w.bench().simulatorLog("tx"), QStringList());
    }

    // Step one of the scan behind a device server or gateway: the line's rate is set there, so one
    // rate, the one in force; through a Modbus TCP gateway, which passes an answer only from the
    // address asked, every address instead of the read through 250.
    void scanStepOne_data()
    {
        QTest::addColumn<Peer>("peer");
        QTest::addColumn<QStringList>("routed"); // the gateway's unit identifiers
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("probes");
        QTest::newRow("RTU over TCP: the read through 250 at one rate")
            << Peer::DeviceServer << QStringList{} << 7 << 1;
        // The others get 0B at once, where a silent address would hold the gateway for its wait.
        QTest::newRow("Modbus TCP: every address at one rate")
            << Peer::Gateway << QStringList{"7"} << 7
            << SensorScan::LastAddress - SensorScan::FirstAddress + 1;
    }

    void scanStepOne()
    {
        QFETCH(Peer, peer);
        QFETCH(QStringList, routed);
        QFETCH(int, address);
        QFETCH(int, probes);
        REQUIRE_PEERS(peer);
        NetworkWindow w;
        VERIFY_OK(w.startSensor({"--address", QString::number(address)}, &callError));
        VERIFY_OK(w.startPeer(peer, &callError, routed));
        VERIFY_OK(w.openWindow(w.peerAddress(peer), DefaultOptions, &callError));
        SensorScan scan(w.link(), w.state());
        QList<ScanFind> found;
        std::optional<ScanEnd> end;
        QObject::connect(&scan, &SensorScan::found, &scan, [&](const ScanFind &find) { found << find; });
        QObject::connect(&scan, &SensorScan::finished, &scan, [&](ScanEnd how) { end = how; });
        QVERIFY(scan.scanRates(SensorScan::standardRates()));
        QCOMPARE(scan.probeCount(), probes);
        QTRY_VERIFY_WITH_TIMEOUT(end.has_value(), Patience * 4);
        QCOMPARE(int(*end), int(ScanEnd::Completed));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().address, address);
        QCOMPARE(found.first().baudRate, w.link().settings().baudRate);
        QVERIFY(w.link().isOpen());
    }

    // No real gateway answers with another transaction's identifier on purpose, so this one case
    // has a peer written here: a raw TCP listener that answers each request with a sound read
    // answer under an identifier the request did not carry.
    void strayTransactionId_data()
    {
        QTest::addColumn<int>("offset"); // added to the request's identifier
        QTest::newRow("identifier + 1") << 1;
        QTest::newRow("identifier - 1") << -1;
        QTest::newRow("identifier + 0x100") << 0x100;
    }

    void strayTransactionId()
    {
        QFETCH(int, offset);
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
        QList<quint16> requestIds;
        QObject::connect(&peer, &QTcpServer::newConnection, &peer, [&] {
            QTcpSocket *socket = peer.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                const QByteArray request = socket->readAll();
                if (request.size() < 8)
                    return;
                const quint16 id = quint16((quint8(request[0]) << 8) | quint8(request[1]));
                requestIds << id;
                const quint16 other = quint16(id + offset);
                QByteArray answer;
                answer.append(char(other >> 8)).append(char(other & 0xFF));
                answer.append(QByteArray::fromHex("00000007") + request.mid(6, 1) +
                              QByteArray::fromHex("0304092927 10"));
                socket->write(answer);
            });
        });
        NetworkWindow w;
        const QString address = QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(peer.serverPort());
        VERIFY_OK(w.openWindow(address, "[options]\nanswerTimeoutMs=500\n", &callError));
        QVERIFY(w.link().isOpen());
        const QString valueBefore = w.text("txtValue_0");
        const QString stateBefore = w.text("txtState");
        w.click("comDoOnce");
        QVERIFY(w.waitForClosed(TransactionKind::Exchange, 1));
        QVERIFY(w.waitForClosed(TransactionKind::Stray, 1));

        QCOMPARE(requestIds.size(), 1);
        const Transaction stray = w.closed(TransactionKind::Stray).constFirst();
        QCOMPARE(stray.transactionId, std::optional<quint16>(quint16(requestIds.first() + offset)));
        QCOMPARE(trafficRow(stray, 0).result, traffictexts::outcomeName(modbus::Outcome::StrayBytes));
        // Never the request's answer: the exchange found none, and nothing of it was shown.
        const Transaction exchange = w.closed(TransactionKind::Exchange).constFirst();
        QCOMPARE(exchange.transactionId, std::optional<quint16>(requestIds.first()));
        QCOMPARE(exchange.outcome(), modbus::Outcome::NoAnswer);
        QCOMPARE(w.text("txtValue_0"), valueBefore);
        QCOMPARE(w.text("txtState"), stateBefore);
    }
};

QTEST_MAIN(TestE2ENetwork)
#include "tst_e2e_network.moc"
