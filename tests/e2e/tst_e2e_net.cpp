// kt-sensor over the network, run as a user runs it: the simulated sensor on a socat pty line, and
// in front of it either socat as a serial device server (RTU over TCP, the bytes passed unchanged)
// or a Modbus TCP gateway made of pymodbus alone, each on 127.0.0.1 at a free port. What is
// checked is what scripts and technicians see: standard output, the messages, the -v trace, the
// exit status, and the requests that reached the sensor.
#include "ktrun.h"
#include "networkbench.h"
#include "simbench.h"
#include "skiporfail.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Peer = NetworkBench::Peer;

using ktrun::Run;

// A row's time: local time with milliseconds and its UTC offset.
const QString Time =
    QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)");
const QString Poll = QStringLiteral("01 03 00 00 00 02 C4 0B");
const QStringList Measured{"--reg", "0=2345", "--reg", "1=2600"};

} // namespace

Q_DECLARE_METATYPE(Peer)

class TestE2ENet : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SimBench> m_line;
    std::unique_ptr<NetworkBench> m_network;
    std::unique_ptr<QTemporaryDir> m_home;
    quint16 m_port = 0;

    QString address(Peer peer) const { return NetworkBench::address(peer, m_port); }

    // The sensor on its line and the peer in front of it. gatewayUnits: the units the gateway
    // routes (all when empty).
    void startPeer(Peer peer, const QStringList &sim, const QStringList &gatewayUnits = {})
    {
        if (peer == Peer::Gateway && !NetworkBench::havePymodbus())
            SKIP_OR_FAIL_UNDER_CI("python3-pymodbus is not installed");
        m_line = std::make_unique<SimBench>();
        m_network = std::make_unique<NetworkBench>();
        m_home = std::make_unique<QTemporaryDir>();
        QString error;
        QVERIFY2(m_line->startLine(&error), qPrintable(error));
        QVERIFY2(m_line->startSimulator(QStringLiteral(KT_SENSOR_SIM), sim, &error), qPrintable(error));
        m_port = NetworkBench::freePort();
        QVERIFY(m_port != 0);
        QVERIFY2(m_network->start(peer, m_line->clientDevice(), m_port, &error, 1, gatewayUnits), qPrintable(error));
    }

    QProcessEnvironment environment() const { return ktrun::environment(m_home->path()); }

    // kt-sensor started with "@peer" among the arguments standing for the peer's address. The event
    // loop runs while it does, for a peer that lives in this process.
    void start(QProcess &process, QStringList args, Peer peer)
    {
        args.replaceInStrings(QStringLiteral("@peer"), address(peer));
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(KT_SENSOR), args);
    }

    Run kt(const QStringList &args, Peer peer)
    {
        QProcess process;
        start(process, args, peer);
        return ktrun::finish(process);
    }

    // The requests the sensor received, once it has logged as many as expected.
    QStringList received(int atLeast)
    {
        m_line->waitForLogLines({QStringLiteral("rx")}, atLeast, 10000);
        return m_line->simulatorLog(QStringLiteral("rx"));
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Peer>();
        if (SimBench::socatPath().isEmpty())
            SKIP_OR_FAIL_UNDER_CI("socat is not installed");
    }

    void cleanup()
    {
        m_network.reset();
        m_line.reset();
        m_home.reset();
    }

    // Every kind of command through both kinds of peer: the same results as on a serial line.
    void commands_data()
    {
        QTest::addColumn<Peer>("peer");
        QTest::addColumn<QStringList>("sim");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("output"); // a pattern for the whole of standard output
        QTest::addColumn<QStringList>("sent");

        const QString reading = QStringLiteral("moisture 23\\.45 %  temperature 26\\.00 °C\\n");
        for (const Peer peer : {Peer::DeviceServer, Peer::Gateway}) {
            const char *kind = peer == Peer::Gateway ? "modbus-tcp" : "tcp";
            QTest::addRow("%s read", kind)
                << peer << Measured << QStringList{"read", "--port", "@peer"} << reading << QStringList{Poll};
            QTest::addRow("%s read csv, three polls", kind)
                << peer << QStringList{"--reg", "0=5", "--reg", "1=65436"}
                << QStringList{"read",    "--port", "@peer",      "--format", "csv",
                               "--count", "3",      "--interval", "0"}
                << QStringLiteral("time,address,moisture_percent,temperature_c\\n(%1,1,0\\.05,-1\\.00\\n){3}")
                       .arg(Time)
                << QStringList{Poll, Poll, Poll};
            QTest::addRow("%s get moisture-scale at address 2", kind)
                << peer << QStringList{"--address", "2", "--reg", "2=12345"}
                << QStringList{"get", "moisture-scale", "--address", "2", "--port", "@peer"}
                << QStringLiteral("moisture-scale 1\\.2345\\n") << QStringList{"02 03 00 02 00 01 25 F9"};
        }
        QTest::newRow("tcp set moisture-offset -1")
            << Peer::DeviceServer << QStringList{"--address", "2"}
            << QStringList{"set", "moisture-offset", "-1", "--address", "2", "--port", "@peer"}
            << QStringLiteral("moisture-offset 65535 written\\n") << QStringList{"02 06 0A 02 FF FF 2A 51"};
        QTest::newRow("tcp set-address, verified at the new one")
            << Peer::DeviceServer << QStringList{} << QStringList{"set-address", "2", "--port", "@peer"}
            << QStringLiteral("address 1 -> 2, verified\\n")
            << QStringList{"01 06 0B 00 00 02 0A 2F", "02 03 00 00 00 01 84 39"};
        QTest::newRow("tcp address through 250")
            << Peer::DeviceServer << QStringList{"--address", "7"}
            << QStringList{"address", "--port", "@peer"} << QStringLiteral("7\\n")
            << QStringList{"FA 03 00 00 00 01 91 81"};
        // The device server's rate is the line's: step one listens once, whatever --bauds says.
        QTest::newRow("tcp scan: step one once")
            << Peer::DeviceServer << QStringList{"--address", "9"}
            << QStringList{"scan", "--bauds", "9600,19200", "--timeout", "300", "--port", "@peer"}
            << QStringLiteral("the gateway's rate: sensor at address 9\\n")
            << QStringList{"FA 03 00 00 00 01 91 81"};
        // A gateway answers for the unit asked: no rate step, each address of the range read, and
        // only a sound answer counts (the silent addresses come back as the gateway's exception).
        QTest::newRow("modbus-tcp scan: the addresses only")
            << Peer::Gateway << QStringList{"--sensor", "2", "--sensor", "3"}
            << QStringList{"scan",   "--addresses", "1-4",      "--timeout", "3000",
                           "--port", "@peer",       "--format", "csv"}
            << QStringLiteral("time,step,baud,address,result\\n%1,2,,2,sensor\\n%1,2,,3,sensor\\n").arg(Time)
            << QStringList{"01 03 00 00 00 01 84 0A", "02 03 00 00 00 01 84 39", "03 03 00 00 00 01 85 E8",
                           "04 03 00 00 00 01 84 5F"};
    }
    void commands()
    {
        QFETCH(Peer, peer);
        QFETCH(QStringList, sim);
        QFETCH(QStringList, args);
        QFETCH(QString, output);
        QFETCH(QStringList, sent);
        startPeer(peer, sim);

        const Run run = kt(args, peer);
        QVERIFY2(run.exitCode == 0, qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.err)));
        QVERIFY2(QRegularExpression(QLatin1Char('^') + output + QLatin1Char('$')).match(run.out).hasMatch(),
                 qPrintable(run.out));
        QCOMPARE(received(int(sent.size())), sent);
    }

    // -v shows the RTU frames as on a serial line, and what went on the network: for a gateway the
    // MBAP bytes, their transaction identifiers counting up.
    void trace_data()
    {
        QTest::addColumn<Peer>("peer");
        QTest::addColumn<QStringList>("lines"); // pieces of the trace, in this order

        // A device server cuts the answer as it likes; it wakes kt-sensor once five bytes are in.
        QTest::newRow("tcp") << Peer::DeviceServer
                             << QStringList{"connected to tcp://127.0.0.1:", "tx " + Poll,
                                            "net rx 01 03 04 09 29",
                                            "rx 01 03 04 09 29 0A 28 2E D9 [normal, ", "tx " + Poll};
        QTest::newRow("modbus-tcp") << Peer::Gateway
                                    << QStringList{"connected to modbus-tcp://127.0.0.1:",
                                                   "tx " + Poll,
                                                   "net tx 00 01 00 00 00 06 01 03 00 00 00 02",
                                                   "net rx 00 01 00 00 00 07 01 03 04 09 29 0A 28",
                                                   "rx 01 03 04 09 29 0A 28 2E D9 [normal, ",
                                                   "tx " + Poll,
                                                   "net tx 00 02 00 00 00 06 01 03 00 00 00 02",
                                                   "net rx 00 02 00 00 00 07 01 03 04 09 29 0A 28"};
    }
    void trace()
    {
        QFETCH(Peer, peer);
        QFETCH(QStringList, lines);
        startPeer(peer, Measured);
        const Run run = kt({"read", "--port", "@peer", "--count", "2", "--interval", "0", "-v"}, peer);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        qsizetype from = 0;
        for (const QString &line : lines) {
            const qsizetype at = run.err.indexOf(line, from);
            QVERIFY2(
                at >= 0,
                qPrintable(QStringLiteral("'%1' not after %2 in:\n%3").arg(line).arg(from).arg(run.err)));
            from = at + line.size();
        }
    }

    // What goes wrong behind the network, in words a technician acts on, with the exit status a
    // script branches on.
    void outcomes_data()
    {
        QTest::addColumn<Peer>("peer");
        QTest::addColumn<QStringList>("sim");
        QTest::addColumn<QStringList>("gatewayUnits");
        // @refused: a port where nothing listens; @unanswered: one where connections are never answered
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("messages"); // pieces of standard error
        QTest::addColumn<int>("sentCount");        // requests that reached the sensor

        const QStringList none;
        QTest::newRow("tcp refused") << Peer::DeviceServer << none << none
                                     << QStringList{"read", "--port", "tcp://127.0.0.1:@refused"} << 3
                                     << QStringList{"cannot connect to tcp://127.0.0.1:",
                                                    ": connection refused: "}
                                     << 0;
        QTest::newRow("modbus-tcp refused")
            << Peer::Gateway << none << none
            << QStringList{"get", "slope", "--port", "modbus-tcp://127.0.0.1:@refused"} << 3
            << QStringList{"cannot connect to modbus-tcp://", "connection refused"} << 0;
        // A connection gets its own 3 s however short the answer timeout is.
        QTest::newRow("tcp no connection within 3 s, --timeout shorter")
            << Peer::DeviceServer << none << none
            << QStringList{"read", "--port", "tcp://127.0.0.1:@unanswered", "--timeout", "400"} << 3
            << QStringList{"cannot connect to tcp://127.0.0.1:", ": no connection within 3000 ms: "} << 0;
        QTest::newRow("host not found")
            << Peer::DeviceServer << none << none
            << QStringList{"read", "--port", "tcp://kt-sensor-test.invalid:4001"} << 3
            << QStringList{"cannot connect to tcp://kt-sensor-test.invalid:4001: host not found"} << 0;
        QTest::newRow("an address without its port")
            << Peer::DeviceServer << none << none << QStringList{"read", "--port", "tcp://127.0.0.1"} << 2
            << QStringList{"--port: 'tcp://127.0.0.1' is not valid: tcp:// needs a port"} << 0;
        QTest::newRow("a silent sensor behind a device server")
            << Peer::DeviceServer << QStringList{"--drop", "1"} << none
            << QStringList{"read", "--port", "@peer", "--timeout", "300", "--retries", "1"} << 1
            << QStringList{"poll: no answer from address 1 through tcp://127.0.0.1:",
                           " within 300 ms; check the A/B"}
            << 2;
        QTest::newRow("a sensor's exception through a device server")
            << Peer::DeviceServer << none << none
            << QStringList{"get", "slope", "--start", "240", "--port", "@peer"} << 1
            << QStringList{"read of slope: exception 02 (illegal data address) from address 1 through tcp://"}
            << 1;
        // The gateway routes only unit 3: for the others it answers 0B itself, retried as silence.
        QTest::newRow("gateway exception 0B")
            << Peer::Gateway << none << QStringList{"3"}
            << QStringList{"read", "--port", "@peer", "--retries", "1", "-v"} << 1
            << QStringList{"net rx 00 01 00 00 00 03 01 83 0B", "retry 1 of 1",
                           "net rx 00 02 00 00 00 03 01 83 0B",
                           "poll: exception 0B (gateway target device failed to respond) from address 1 "
                           "through "
                           "modbus-tcp://",
                           "the gateway got no answer from the sensor"}
            << 0;
        // The gateway waits a second for the silent sensor, kt-sensor 300 ms: the gateway's answer
        // comes after kt-sensor gave the request up, and is set aside as late (before the next
        // request, or during it), never taken for the next request's.
        QTest::newRow("a silent sensor behind a live gateway")
            << Peer::Gateway << QStringList{"--drop", "1"} << none
            << QStringList{"read",    "--port", "@peer",      "--timeout", "300",
                           "--count", "2",      "--interval", "3000",      "-v"}
            << 1
            << QStringList{"poll: no answer from address 1 through modbus-tcp://127.0.0.1:",
                           "[late answer: transaction 1"}
            << 2;
    }
    void outcomes()
    {
        QFETCH(Peer, peer);
        QFETCH(QStringList, sim);
        QFETCH(QStringList, gatewayUnits);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, messages);
        QFETCH(int, sentCount);
        startPeer(peer, sim, gatewayUnits);

        args.replaceInStrings(QStringLiteral("@refused"), QString::number(NetworkBench::freePort()));
        const UnansweredPort unanswered;
        QVERIFY(unanswered.port() != 0);
        args.replaceInStrings(QStringLiteral("@unanswered"), QString::number(unanswered.port()));
        const Run run = kt(args, peer);
        QVERIFY2(run.exitCode == exitCode,
                 qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.err)));
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        for (const QString &message : messages)
            QVERIFY2(run.err.contains(message),
                     qPrintable(QStringLiteral("'%1' not in:\n%2").arg(message, run.err)));
        if (sentCount > 0)
            QCOMPARE(received(sentCount).size(), sentCount);
        else
            QCOMPARE(m_line->simulatorLog(QStringLiteral("rx")), QStringList());
    }

    // The device server goes away while the sensor's answer is half way: the part that came is
    // classified, the connection named as closed by the gateway, and the port as gone (3).
    void droppedMidAnswer()
    {
        startPeer(Peer::DeviceServer, Measured + QStringList{"--truncate", "5"});
        QProcess process;
        start(process, {"read", "--port", "@peer", "--timeout", "60000", "-v"}, Peer::DeviceServer);
        // The trace shows each segment as it comes: once the five bytes are in, the device server
        // goes.
        QByteArray err;
        QVERIFY(QTest::qWaitFor(
            [&] {
                err += process.readAllStandardError();
                return err.contains("net rx 01 03 04 09 29") || process.state() == QProcess::NotRunning;
            },
            30000));
        QVERIFY2(process.state() == QProcess::Running, err.constData());
        m_network->stopDeviceServer();
        Run run = ktrun::finish(process);
        run.err.prepend(QString::fromUtf8(err));
        QVERIFY2(run.exitCode == 3, qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.err)));
        QVERIFY2(
            run.err.contains(QStringLiteral("poll: incomplete answer from address 1; connection closed by "
                                            "the device server mid-answer (%1)")
                                 .arg(address(Peer::DeviceServer))),
            qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
    }

    // No real gateway sends an answer under another transaction identifier on purpose, so this one
    // case has a peer of its own: a bare TCP server in this process that answers each request
    // whole and right, but under the identifier plus 0x100. The answer must never be taken.
    void strayTransactionId()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
        m_port = peer.serverPort();
        QByteArray requests;
        connect(&peer, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = peer.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&requests, socket] {
                const QByteArray request = socket->readAll();
                requests += request;
                if (request.size() < 12)
                    return;
                QByteArray answer = request.left(2) + QByteArray::fromHex("000000070103040929 0A28");
                answer[0] = char(quint8(answer[0]) + 1);
                socket->write(answer);
            });
        });
        const Run run = kt({"read", "--port", "@peer", "--timeout", "500", "-v"}, Peer::Gateway);
        QVERIFY2(run.exitCode == 1, qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.err)));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(requests.toHex(' '), QByteArray("00 01 00 00 00 06 01 03 00 00 00 02"));
        QVERIFY2(run.err.contains(QStringLiteral(
                     "net rx 01 01 00 00 00 07 01 03 04 09 29 0A 28 [late answer: transaction 257, not 1]")),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("rx - [no answer]")), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("poll: no answer from address 1 through %1 within 500 ms")
                                      .arg(address(Peer::Gateway))),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(
                     QStringLiteral("1 answer with another transaction identifier set aside as late")),
                 qPrintable(run.err));
    }

    // pymodbus's gateway checks a write by reading the register first and never passes the write
    // on (its remote context's setValues does nothing); what can be checked through it is that it
    // took kt-sensor's MBAP write for the very write asked, and that kt-sensor names its refusal.
    void writeThroughTheGateway()
    {
        startPeer(Peer::Gateway, {"--address", "2"});
        const Run run =
            kt({"set", "moisture-offset", "-1", "--address", "2", "--port", "@peer", "-v"}, Peer::Gateway);
        QVERIFY(m_network->waitForGatewayLog(
            QStringLiteral("Handling data: 0x0 0x1 0x0 0x0 0x0 0x6 0x2 0x6 0xa 0x2 0xff 0xff"), 1, 10000));
        QVERIFY(m_network->waitForGatewayLog(QStringLiteral("WriteSingleRegisterRequest"), 1, 10000));
        QVERIFY2(run.err.contains(QStringLiteral("net tx 00 01 00 00 00 06 02 06 0A 02 FF FF")),
                 qPrintable(run.err));
        QVERIFY2(run.exitCode == 1, qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("write of moisture-offset: exception ")),
                 qPrintable(run.err));
    }

    // COMn mapped to an address in ports/, as the window's port map writes it: --port COM4, and
    // comm.set's port when --port is not given.
    void comPortMappedToAnAddress_data()
    {
        QTest::addColumn<Peer>("peer");
        QTest::newRow("tcp") << Peer::DeviceServer;
        QTest::newRow("modbus-tcp") << Peer::Gateway;
    }
    void comPortMappedToAnAddress()
    {
        QFETCH(Peer, peer);
        startPeer(peer, Measured);
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("ports")));
        QFile map(m_home->filePath(QStringLiteral("ports/com4")));
        QVERIFY(map.open(QIODevice::WriteOnly));
        map.write(address(peer).toUtf8() + '\n');
        map.close();
        Run run = kt({"read", "--port", "COM4"}, peer);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("moisture 23.45 %  temperature 26.00 °C\n"));

        QFile commSet(m_home->filePath(QStringLiteral("comm.set")));
        QVERIFY(commSet.open(QIODevice::WriteOnly));
        commSet.write("4,9600\r\n");
        commSet.close();
        run = kt({"read", "-v"}, peer);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("connected to %1").arg(address(peer))), qPrintable(run.err));
        QCOMPARE(received(2), (QStringList{Poll, Poll}));
    }
};

QTEST_GUILESS_MAIN(TestE2ENet)
#include "tst_e2e_net.moc"
