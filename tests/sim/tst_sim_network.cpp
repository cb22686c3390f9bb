// The network peers the window's and kt-sensor's network tests stand on, checked on their own:
// socat as a serial device server passes the simulator's bytes unchanged both ways, and the
// pymodbus gateway in front of the simulator answers libmodbus, an independent Modbus TCP
// master, with the simulator's registers, and with exception 0B for a unit it has no route to.

#include "frames.h"
#include "modbusclient.h"
#include "networkbench.h"
#include "simbench.h"
#include "skiporfail.h"

#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// Also handed to libmodbus in whole seconds, so it should stay a multiple of 1000; below 1000 the
// integer division would give 0.
constexpr int AnswerTimeoutMs = 5000;

// The single source for both sides: configuredOptions() turns it into simulator options, and the
// gateway test derives the expected values from it. Values are signed, as the command line takes
// them.
const QList<QPair<int, int>> configuredRegisters = {{0, 4321}, {1, -1234}, {2, 9876}, {8, 10850}, {9, 362}};

QStringList configuredOptions()
{
    QStringList options;
    // The pair {1, -1234} becomes the two arguments --reg and 1=-1234.
    for (const auto &[reg, value] : configuredRegisters)
        options << QStringLiteral("--reg") << QStringLiteral("%1=%2").arg(reg).arg(value);
    return options;
}

} // namespace

// Each test puts a network peer between a TCP client and the simulator's serial line, then
// compares what the client received with the simulator's own "rx" and "tx" log. The serial side
// must be up first, because the peer is started on the bench's client device.
class NetworkPeers : public QObject
{
    Q_OBJECT

public:
    explicit NetworkPeers(QString simulator) : m_simulator(std::move(simulator)) {}

private slots:
    void cleanup();

    void deviceServerPassesBytesUnchanged_data();
    void deviceServerPassesBytesUnchanged();
    void deviceServerTakesAConnectionAfterAnother();

    void gatewayAnswersWithTheSensorsRegisters_data();
    void gatewayAnswersWithTheSensorsRegisters();
    void gatewayAnswersUnroutedUnitWithTargetFailed_data();
    void gatewayAnswersUnroutedUnitWithTargetFailed();

private:
    bool startSimulator(const QStringList &options, QString *error);
    // The answer the device server passes back for `request`, read until the simulator's own
    // account of what it sent has arrived whole.
    QByteArray exchangeThroughDeviceServer(quint16 port, const QByteArray &request, int answersBefore);

    QString m_simulator;
    std::unique_ptr<SimBench> m_bench;
    std::unique_ptr<NetworkBench> m_network;
};

bool NetworkPeers::startSimulator(const QStringList &options, QString *error)
{
    // Both benches are renewed together, but only the serial one is started; each test then starts
    // the device server or the gateway it needs.
    m_bench = std::make_unique<SimBench>();
    m_network = std::make_unique<NetworkBench>();
    return m_bench->startLine(error) && m_bench->startSimulator(m_simulator, options, error);
}

void NetworkPeers::cleanup()
{
    // The network peer uses the serial line's client device, so it goes before the line does.
    m_network.reset();
    m_bench.reset();
}

QByteArray NetworkPeers::exchangeThroughDeviceServer(quint16 port, const QByteArray &request, int answersBefore)
{
    // The socket lives for one call, so every exchange is a connection of its own, closed on
    // return.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(AnswerTimeoutMs))
        return {};
    socket.write(request);
    socket.waitForBytesWritten(AnswerTimeoutMs);
    // The count includes the answers logged before this call. Waiting for one more keeps the line
    // below from picking up the previous answer, and it guarantees that constLast() has an entry.
    if (!m_bench->waitForLogLines({QStringLiteral("tx")}, answersBefore + 1, AnswerTimeoutMs))
        return {};
    const QString sent = m_bench->simulatorLog(QStringLiteral("tx")).constLast();
    QByteArray answer;
    // TCP may deliver the answer in pieces, so reading goes on until it equals the logged one. If
    // it never does, the loop ends after a wait without data and the caller gets what came.
    while (hex(answer) != sent && socket.waitForReadyRead(AnswerTimeoutMs))
        answer += socket.readAll();
    return answer;
}

#define START_SIMULATOR(...)                                                                                 \
    do {                                                                                                     \
        QString benchError;                                                                                  \
        QVERIFY2(startSimulator(QStringList(__VA_ARGS__), &benchError), qPrintable(benchError));             \
    } while (false)

void NetworkPeers::deviceServerPassesBytesUnchanged_data()
{
    QTest::addColumn<QByteArray>("request");
    // Rows are named after the bytes they send, so a failure shows the request itself.
    QTest::newRow(qPrintable(hex(readRequest(3, 0, 2)))) << readRequest(3, 0, 2);
    QTest::newRow(qPrintable(hex(readRequest(250, 0, 10)))) << readRequest(250, 0, 10);
    QTest::newRow(qPrintable(hex(writeRequest(3, 0x0A04, 0x1234)))) << writeRequest(3, 0x0A04, 0x1234);
}

void NetworkPeers::deviceServerPassesBytesUnchanged()
{
    QFETCH(QByteArray, request);
    // The sensor sits at 3, the address two of the requests name; the third goes to 250, which the
    // sensor answers as well.
    START_SIMULATOR(configuredOptions() << QStringLiteral("--address") << QStringLiteral("3"));
    const quint16 port = NetworkBench::freePort();
    QString error;
    QVERIFY2(m_network->startDeviceServer(m_bench->clientDevice(), port, &error), qPrintable(error));

    const QByteArray answer = exchangeThroughDeviceServer(port, request, 0);
    // The serial side must have seen this one request and nothing else, byte for byte.
    QCOMPARE(m_bench->simulatorLog(QStringLiteral("rx")), QStringList{hex(request)});
    QCOMPARE(hex(answer), m_bench->simulatorLog(QStringLiteral("tx")).value(0));
}

void NetworkPeers::deviceServerTakesAConnectionAfterAnother()
{
    // A client that reconnects must get its answers, not the relay of the connection before.
    START_SIMULATOR(configuredOptions());
    const quint16 port = NetworkBench::freePort();
    QString error;
    QVERIFY2(m_network->startDeviceServer(m_bench->clientDevice(), port, &error), qPrintable(error));
    const QByteArray request = readRequest(1, 0, 2);
    // The counter serves twice: as the number of answers already logged before this exchange (0,
    // 1, 2) and as the index of its own answer in the log.
    for (int connection = 0; connection < 3; ++connection) {
        const QByteArray answer = exchangeThroughDeviceServer(port, request, connection);
        QCOMPARE(hex(answer), m_bench->simulatorLog(QStringLiteral("tx")).value(connection));
    }
}

void NetworkPeers::gatewayAnswersWithTheSensorsRegisters_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::newRow("unit 3, registers 0-1") << 3 << 0 << 2;
    QTest::newRow("unit 3, registers 8-9") << 3 << 8 << 2;
    QTest::newRow("unit 3, registers 0-2") << 3 << 0 << 3;
}

void NetworkPeers::gatewayAnswersWithTheSensorsRegisters()
{
    QFETCH(int, unit);
    QFETCH(int, first);
    QFETCH(int, count);
    // The gateway needs pymodbus, so this is checked before anything is started.
    if (!NetworkBench::havePymodbus())
        SKIP_OR_FAIL_UNDER_CI("python3-pymodbus is not installed for /usr/bin/python3");
    START_SIMULATOR(configuredOptions() << QStringLiteral("--address") << QStringLiteral("3"));
    const quint16 port = NetworkBench::freePort();
    QString error;
    QVERIFY2(m_network->startGateway(m_bench->clientDevice(), port, &error), qPrintable(error));

    ModbusClient client(modbus_new_tcp("127.0.0.1", port));
    QVERIFY(client);
    QCOMPARE(modbus_connect(client.get()), 0);
    // Over TCP the slave address travels as the unit identifier, by which the gateway picks the
    // serial address.
    modbus_set_slave(client.get(), unit);
    modbus_set_response_timeout(client.get(), AnswerTimeoutMs / 1000, 0);
    const ReadResult read = readRegisters(client.get(), first, count);
    QVERIFY2(read.ok, modbus_strerror(read.error));

    QList<quint16> expected;
    // Collects the values in register order. A register that is not configured would add nothing
    // and leave the list short, so the rows must ask for configured ones only.
    for (int reg = first; reg < first + count; ++reg) {
        for (const auto &[configuredReg, value] : configuredRegisters) {
            // Brings the signed setting into the form libmodbus reports: -1234 becomes 64302.
            if (configuredReg == reg)
                expected.append(quint16(qint16(value)));
        }
    }
    QCOMPARE(read.values, expected);
    // It went over the serial line as RTU, to the unit the master named.
    QCOMPARE(m_bench->simulatorLog(QStringLiteral("rx")), QStringList{hex(readRequest(quint8(unit), quint16(first), quint16(count)))});
}

void NetworkPeers::gatewayAnswersUnroutedUnitWithTargetFailed_data()
{
    // A comma-separated list of the units the gateway forwards; it is split before being passed
    // on.
    QTest::addColumn<QString>("routed");
    QTest::addColumn<int>("unit");
    QTest::newRow("routes 3, asked for 5") << QStringLiteral("3") << 5;
    // A sensor on the line would answer 250, but the gateway has no route for it and must refuse
    // it all the same.
    QTest::newRow("routes 3, asked for 250") << QStringLiteral("3") << 250;
}

void NetworkPeers::gatewayAnswersUnroutedUnitWithTargetFailed()
{
    QFETCH(QString, routed);
    QFETCH(int, unit);
    if (!NetworkBench::havePymodbus())
        SKIP_OR_FAIL_UNDER_CI("python3-pymodbus is not installed for /usr/bin/python3");
    START_SIMULATOR(configuredOptions() << QStringLiteral("--address") << QStringLiteral("3"));
    const quint16 port = NetworkBench::freePort();
    QString error;
    QVERIFY2(m_network->startGateway(m_bench->clientDevice(), port, &error, 1, routed.split(QLatin1Char(','))),
             qPrintable(error));

    ModbusClient client(modbus_new_tcp("127.0.0.1", port));
    QVERIFY(client);
    QCOMPARE(modbus_connect(client.get()), 0);
    modbus_set_slave(client.get(), unit);
    modbus_set_response_timeout(client.get(), AnswerTimeoutMs / 1000, 0);
    const ReadResult read = readRegisters(client.get(), 0, 2);
    QVERIFY(!read.ok);
    // EMBXGTAR is libmodbus's error for exception 0B, so the gateway did answer; a silent one
    // would show up as a timeout.
    QCOMPARE(read.error, int(EMBXGTAR));
    // Nothing reached the serial line: the refusal comes from the gateway itself and not from a
    // sensor that failed to reply.
    QCOMPARE(m_bench->simulatorLog(QStringLiteral("rx")), QStringList());
}

int main(int argc, char *argv[])
{
    return runWithSimulator(argc, argv, [](const QString &simulator, const QStringList &testArgs) {
        NetworkPeers test(simulator);
        return QTest::qExec(&test, testArgs);
    });
}

#include "tst_sim_network.moc"
