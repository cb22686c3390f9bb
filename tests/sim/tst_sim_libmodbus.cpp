// Cross-checks kt-sensor-sim against libmodbus, an independent Modbus RTU
// implementation: what libmodbus sends, the simulator must understand, and what
// the simulator answers, libmodbus must accept (or reject, for injected faults).

#include "frames.h"
#include "modbusclient.h"
#include "rawport.h"
#include "simbench.h"

#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>

namespace {

// Upper limit for an expected answer. Reads return as soon as the bytes are there, so a generous
// value costs time only when a test fails.
constexpr int AnswerTimeoutMs = 2000;
// How long a check that nothing comes back listens. An answer on a pty arrives in
// well under a millisecond; this only has to be long enough to not miss one.
constexpr int QuietMs = 300;

// Values chosen to differ from the sensor's defaults and from each other, with a
// negative temperature and a negative offset to exercise two's complement.
const QList<QPair<int, int>> configuredRegisters = {
    {0, 4321},  {1, -1234}, {2, 9876},  {3, -150}, {4, 9500}, {5, 120},
    {6, 10123}, {7, 4870},  {8, 10850}, {9, 362},  {12, 3},
};

// Gives the register as it travels on the line: -1234 becomes 0xFB2E. A register that is not in
// the table aborts the program, so a wrong number in a test cannot pass as a zero.
quint16 configured(int reg)
{
    for (const auto &[r, v] : configuredRegisters) {
        if (r == reg)
            return static_cast<quint16>(static_cast<qint16>(v));
    }
    qFatal("register %d is not configured by the test", reg);
}

// Turns each table entry into two arguments, such as --reg and 1=-1234. The list is built anew on
// each call, so callers can append their own options to it.
QStringList configuredOptions()
{
    QStringList options;
    for (const auto &[reg, value] : configuredRegisters)
        options << QStringLiteral("--reg") << QStringLiteral("%1=%2").arg(reg).arg(value);
    return options;
}

// The range must stay clear of registers 10 and 11, which the table leaves out: (8, 2) gives 10850
// and 362, while (9, 2) would abort in configured().
QList<quint16> configuredValues(int first, int count)
{
    QList<quint16> values;
    for (int reg = first; reg < first + count; ++reg)
        values.append(configured(reg));
    return values;
}

} // namespace

// Each test starts its own simulator on its own pty pair through m_bench, sends requests with
// libmodbus or with a RawPort, and compares the answers with frames and values worked out from the
// configured table. libmodbus serves where an independent judge of the protocol is wanted, RawPort
// where exact bytes, damaged frames or silence matter. Many tests finish with an ordinary read,
// which shows that the simulator still works and that its registers are as expected.
class SimCrossCheck : public QObject
{
    Q_OBJECT

public:
    explicit SimCrossCheck(QString simulator) : m_simulator(std::move(simulator)) {}

private slots:
    // QtTest calls this once before all tests and cleanup() after every test function and data
    // row. If it fails, no test runs.
    void initTestCase();
    void cleanup();

    // QtTest pairs the methods by name: the one ending in _data fills a table, then the other runs
    // once for each row and fetches its columns by name.
    void testCrcAgreesWithLibmodbus_data();
    void testCrcAgreesWithLibmodbus();

    void optionsAreValidated_data();
    void optionsAreValidated();

    void readsConfiguredRegisters_data();
    void readsConfiguredRegisters();
    void defaultsAreTheFactorySettings();
    void readsOutsideTheMapAreRefused_data();
    void readsOutsideTheMapAreRefused();
    void readCountLimits_data();
    void readCountLimits();
    void unknownFunctionsAreRefused_data();
    void unknownFunctionsAreRefused();

    void writesParameterRows_data();
    void writesParameterRows();
    void writesToUnknownRegistersAreRefused_data();
    void writesToUnknownRegistersAreRefused();

    void queryAddressAnswersWithOwnAddress_data();
    void queryAddressAnswersWithOwnAddress();
    void queryAddressIgnoresWrites();
    void otherAddressesAreIgnored_data();
    void otherAddressesAreIgnored();
    void addressChange_data();
    void addressChange();
    void invalidAddressIsRefused_data();
    void invalidAddressIsRefused();

    void damagedInputGetsNoAnswerAndIsSkipped_data();
    void damagedInputGetsNoAnswerAndIsSkipped();
    void requestArrivingInPiecesIsAnswered();

    void badCrcFault();
    void truncateFault();
    void strayFault();
    void splitFault();
    void splitFaultPausesBetweenPieces();
    void delayFault();
    void dropEveryNthAnswer();
    void dropShareIsRepeatable_data();
    void dropShareIsRepeatable();

    void driftMovesMeasurementsWithinBounds();

    void exitsOnSignal_data();
    void exitsOnSignal();
    void exitsWhenLineGoesAway();

private:
    bool startBench(const QStringList &options, QString *error);
    // The result is null when the port cannot be opened, so callers check it before use.
    ModbusClient connectClient(int slave, int timeoutMs = AnswerTimeoutMs);
    bool openRaw(RawPort &port);

    QString m_simulator;
    // Owns the line and the simulator of the running test; null between tests, because cleanup()
    // resets it.
    std::unique_ptr<SimBench> m_bench;
};

// The line has to be up before the simulator, which needs a device to open. If the line fails, the
// simulator is not started and the error text is that of the line.
bool SimCrossCheck::startBench(const QStringList &options, QString *error)
{
    m_bench = std::make_unique<SimBench>();
    return m_bench->startLine(error) && m_bench->startSimulator(m_simulator, options, error);
}

// Needs a bench whose line is already started, since the device name comes from it. The baud rate
// stays at connectModbus' default of 9600.
ModbusClient SimCrossCheck::connectClient(int slave, int timeoutMs)
{
    return connectModbus(m_bench->clientDevice(), slave, timeoutMs);
}

// Puts the reason into the test log and returns only a flag, so that tests can wrap the call in a
// plain QVERIFY.
bool SimCrossCheck::openRaw(RawPort &port)
{
    QString error;
    if (!port.open(m_bench->clientDevice(), &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

// A macro because QVERIFY2 returns from the function it stands in: here a failed start leaves the
// test itself, while inside a helper the test would run on. The variable argument list lets a
// braced QStringList with commas through, which the preprocessor would otherwise split into
// several arguments.
#define START_BENCH(...)                                                                                     \
    do {                                                                                                     \
        QString benchError;                                                                                  \
        QVERIFY2(startBench(QStringList(__VA_ARGS__), &benchError), qPrintable(benchError));                 \
    } while (false)

// A wrong path is reported once, here, instead of as a failed start in every test.
void SimCrossCheck::initTestCase()
{
    QVERIFY2(QFileInfo(m_simulator).isExecutable(),
             qPrintable(QStringLiteral("no simulator at ") + m_simulator));
}

// Runs even when a check has returned early from the test, so a simulator never outlives its test
// or data row. The test's own ports and clients, being locals, are gone by then.
void SimCrossCheck::cleanup()
{
    m_bench.reset();
}

// ---- the test's own tools -------------------------------------------------------

void SimCrossCheck::testCrcAgreesWithLibmodbus_data()
{
    // The payloads carry no CRC, since both sides of the comparison add their own. "01060a041234",
    // for instance, writes 0x1234 to register 0x0A04 at address 1.
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("read") << fromHex("010300000002");
    QTest::newRow("write row") << fromHex("01060a041234");
    QTest::newRow("query address") << fromHex("fa0300000001");
    QTest::newRow("address change") << fromHex("11060b00002a");
}

void SimCrossCheck::testCrcAgreesWithLibmodbus()
{
    // Everything below that builds frames by hand relies on this CRC routine.
    QFETCH(QByteArray, payload);
    // Only the line is started here, not the simulator: the listener below takes the simulator's
    // end and must be the only reader there.
    m_bench = std::make_unique<SimBench>();
    QString error;
    QVERIFY2(m_bench->startLine(&error), qPrintable(error));
    RawPort listener;
    QVERIFY2(listener.open(m_bench->simulatorDevice(), &error), qPrintable(error));
    ModbusClient client = connectClient(1);
    QVERIFY(client);

    // libmodbus appends the CRC itself, so a payload of six bytes arrives as eight.
    QVERIFY(modbus_send_raw_request(client.get(), reinterpret_cast<const uint8_t *>(payload.constData()),
                                    static_cast<int>(payload.size())) > 0);
    const QByteArray sent = listener.read(static_cast<int>(payload.size()) + 2, AnswerTimeoutMs);
    // Comparing hex text rather than raw bytes makes a failure readable in the test log.
    QCOMPARE(hex(sent), hex(withCrc(payload)));
}

// ---- command line ----------------------------------------------------------------

void SimCrossCheck::optionsAreValidated_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("every option, valid")
        << QStringList{"--address", "17",         "--reg",   "1=-250",     "--reg",  "0x08=10850",
                       "--drift",   "--delay-ms", "5",       "--drop",     "2",      "--drop-share",
                       "0.5",       "--seed",     "7",       "--truncate", "4",      "--bad-crc",
                       "--stray",   "FF 00",      "--split", "3:20",       "--baud", "19200"}
        << true;
    // The two address rows lie one step outside the permitted 1 to 247 on either side.
    QTest::newRow("address 0") << QStringList{"--address", "0"} << false;
    QTest::newRow("address 248") << QStringList{"--address", "248"} << false;
    QTest::newRow("address not a number") << QStringList{"--address", "x"} << false;
    QTest::newRow("register 10 does not exist") << QStringList{"--reg", "10=5"} << false;
    QTest::newRow("register 13 does not exist") << QStringList{"--reg", "13=5"} << false;
    // 65536 is the first value that no longer fits an unsigned word, and -32769 the first below
    // the signed range.
    QTest::newRow("value above 16 bits") << QStringList{"--reg", "1=65536"} << false;
    QTest::newRow("value below int16") << QStringList{"--reg", "1=-32769"} << false;
    QTest::newRow("register without value") << QStringList{"--reg", "5"} << false;
    QTest::newRow("split without pause") << QStringList{"--split", "3"} << false;
    QTest::newRow("split of size 0") << QStringList{"--split", "0:10"} << false;
    QTest::newRow("stray odd hex") << QStringList{"--stray", "F"} << false;
    QTest::newRow("stray not hex") << QStringList{"--stray", "ZZ"} << false;
    QTest::newRow("drop 0") << QStringList{"--drop", "0"} << false;
    QTest::newRow("drop share above 1") << QStringList{"--drop-share", "1.5"} << false;
    QTest::newRow("truncate 0") << QStringList{"--truncate", "0"} << false;
    QTest::newRow("unsupported baud") << QStringList{"--baud", "1234"} << false;
    // The test itself appends the device of the line, so a path given here becomes the second one.
    QTest::newRow("second device") << QStringList{"/dev/null"} << false;

    // Covers the spellings that must work: a sensor with registers, one with an address alone, and
    // decimal and hexadecimal numbers side by side.
    QTest::newRow("several sensors and line options, valid")
        << QStringList{"--sensor", "3:0=-250,0x08=10850", "--sensor", "0x10", "--sensor", "247:12=0x2",
                       "--reg",    "1=-5",               "--echo",   "--hold", "--baud",   "14400"}
        << true;
    QTest::newRow("sensor address 0") << QStringList{"--sensor", "0"} << false;
    QTest::newRow("sensor address 248") << QStringList{"--sensor", "248:0=1"} << false;
    QTest::newRow("sensor address not a number") << QStringList{"--sensor", "x:0=1"} << false;
    QTest::newRow("sensor register 10 does not exist") << QStringList{"--sensor", "3:10=5"} << false;
    QTest::newRow("sensor value above 16 bits") << QStringList{"--sensor", "3:1=0x10000"} << false;
    QTest::newRow("sensor with nothing after the colon") << QStringList{"--sensor", "3:"} << false;
    QTest::newRow("sensor with a trailing comma") << QStringList{"--sensor", "3:0=1,"} << false;
    // Either option is valid alone; the row checks that the two together are refused.
    QTest::newRow("sensor and address") << QStringList{"--sensor", "3", "--address", "4"} << false;
    QTest::newRow("wrong-baud mode unknown") << QStringList{"--wrong-baud", "loud"} << false;
    QTest::newRow("wrong-baud without peer") << QStringList{"--wrong-baud", "noise"} << false;
    QTest::newRow("peer that does not exist") << QStringList{"--peer", "/nonexistent/client"} << false;
    QTest::newRow("peer that is no tty") << QStringList{"--peer", "/dev/null"} << false;
}

void SimCrossCheck::optionsAreValidated()
{
    QFETCH(QStringList, options);
    QFETCH(bool, accepted);

    // A usable device is always given, so a refusal can only come from the options.
    m_bench = std::make_unique<SimBench>();
    QString error;
    QVERIFY2(m_bench->startLine(&error), qPrintable(error));

    // Accepted options only have to bring the simulator up. Refused ones are run through a plain
    // QProcess below, because there the exit code and both output streams are examined.
    if (accepted) {
        QVERIFY2(m_bench->startSimulator(m_simulator, options, &error), qPrintable(error));
        return;
    }
    QProcess sim;
    sim.start(m_simulator, QStringList(options) << m_bench->simulatorDevice());
    QVERIFY(sim.waitForStarted());
    // A simulator that wrongly accepts the options would run on for ever, so it is killed after
    // ten seconds and its output goes into the failure message.
    if (!sim.waitForFinished(10000)) {
        sim.kill();
        sim.waitForFinished();
        QFAIL(qPrintable(QStringLiteral("still running: ") +
                         QString::fromLocal8Bit(sim.readAllStandardOutput())));
    }
    // The exit status is checked before the code, because an exit code means nothing after a
    // crash. Code 1 stands for refused options; a lost line gives 2, as exitsWhenLineGoesAway
    // checks.
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 1);
    QVERIFY(!sim.readAllStandardOutput().contains("ready"));
    QVERIFY(!sim.readAllStandardError().isEmpty());
}

// ---- reads -----------------------------------------------------------------------

void SimCrossCheck::readsConfiguredRegisters_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");

    QTest::newRow("moisture and temperature") << 1 << 0 << 2;
    QTest::newRow("parameter rows, PT100, voltage") << 1 << 2 << 8;
    // Registers 0 to 9 are the longest run that can be read at once, as 10 and 11 do not exist.
    QTest::newRow("everything up to the gap") << 1 << 0 << 10;
    QTest::newRow("temperature alone") << 1 << 1 << 1;
    QTest::newRow("range coefficient") << 1 << 12 << 1;
    QTest::newRow("at address 247") << 247 << 0 << 2;
}

void SimCrossCheck::readsConfiguredRegisters()
{
    QFETCH(int, address);
    QFETCH(int, first);
    QFETCH(int, count);

    START_BENCH(configuredOptions() << "--address" << QString::number(address));
    ModbusClient client = connectClient(address);
    QVERIFY(client);

    const ReadResult result = readRegisters(client.get(), first, count);
    QVERIFY2(result.ok, modbus_strerror(result.error));
    // The values are checked against the table first; only then may the log check below use them
    // to build the expected answer.
    QCOMPARE(result.values, configuredValues(first, count));

    // The log shows the exchange exactly as it went over the line.
    QCOMPARE(m_bench->simulatorLog("rx"), QStringList{hex(readRequest(address, first, count))});
    QCOMPARE(m_bench->simulatorLog("tx"), QStringList{hex(readAnswer(address, result.values))});
}

void SimCrossCheck::defaultsAreTheFactorySettings()
{
    // The main program's tests count on these when they start the simulator bare.
    START_BENCH(QStringList());
    ModbusClient client = connectClient(1);
    QVERIFY(client);
    const ReadResult rows = readRegisters(client.get(), 2, 8);
    QVERIFY2(rows.ok, modbus_strerror(rows.error));
    // Registers 2 to 9 in order. Register 12 needs a read of its own, because a range across 10
    // and 11 is refused.
    QCOMPARE(rows.values, (QList<quint16>{10000, 0, 10000, 0, 10000, 5000, 10000, 330}));
    const ReadResult range = readRegisters(client.get(), 12, 1);
    QVERIFY2(range.ok, modbus_strerror(range.error));
    QCOMPARE(range.values, QList<quint16>{1});
}

void SimCrossCheck::readsOutsideTheMapAreRefused_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");

    QTest::newRow("register 10") << 10 << 1;
    QTest::newRow("register 11") << 11 << 1;
    // Register 9 exists and 10 does not: a range that is only partly valid must be refused as a
    // whole, not answered in part.
    QTest::newRow("9 and 10") << 9 << 2;
    QTest::newRow("0 to 12 across the gap") << 0 << 13;
    QTest::newRow("12 and 13") << 12 << 2;
    QTest::newRow("register 13") << 13 << 1;
    QTest::newRow("write-only 0x0A00") << 0x0A00 << 1;
    QTest::newRow("register 0xFFFF") << 0xFFFF << 1;
}

void SimCrossCheck::readsOutsideTheMapAreRefused()
{
    QFETCH(int, first);
    QFETCH(int, count);

    START_BENCH(configuredOptions());
    ModbusClient client = connectClient(1);
    QVERIFY(client);
    const ReadResult result = readRegisters(client.get(), first, count);
    QVERIFY(!result.ok);
    // EMBXILADD is how libmodbus reports exception 2, illegal data address. A timeout would give a
    // different errno, so silence does not pass for a refusal.
    QCOMPARE(result.error, int(EMBXILADD));
}

void SimCrossCheck::readCountLimits_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("exceptionCode");

    // libmodbus will not send counts outside 1..125, so these go out as raw requests.
    QTest::newRow("count 0") << 0 << 3;
    // 126 is the first count above the limit. It must give exception 3, illegal value, even though
    // the range also runs past the register map.
    QTest::newRow("count 126") << 126 << 3;
    QTest::newRow("count 0xFFFF") << 0xFFFF << 3;
    // 125 is a legal count; only the range is wrong, so the address exception wins.
    QTest::newRow("count 125") << 125 << 2;
}

void SimCrossCheck::readCountLimits()
{
    QFETCH(int, count);
    QFETCH(int, exceptionCode);

    START_BENCH(configuredOptions());
    ModbusClient client = connectClient(1);
    QVERIFY(client);
    // The count goes high byte first: 126 is sent as 00 7E. libmodbus adds the CRC when sending.
    const uint8_t request[] = {
        1, 3, 0, 0, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count & 0xFF)};
    QVERIFY(modbus_send_raw_request(client.get(), request, sizeof request) > 0);
    uint8_t answer[MODBUS_RTU_MAX_ADU_LENGTH];
    const int length = modbus_receive_confirmation(client.get(), answer);
    // An exception answer has five bytes: address, function, code and two for the CRC.
    QCOMPARE(length, 5);
    QCOMPARE(int(answer[0]), 1);
    // 0x83 is the read function 0x03 with the top bit set, which marks an exception.
    QCOMPARE(int(answer[1]), 0x83);
    QCOMPARE(int(answer[2]), exceptionCode);
}

void SimCrossCheck::unknownFunctionsAreRefused_data()
{
    QTest::addColumn<int>("function");

    QTest::newRow("read coils") << 0x01;
    QTest::newRow("read input registers") << 0x04;
    QTest::newRow("write single coil") << 0x05;
    QTest::newRow("write multiple registers") << 0x10;
    QTest::newRow("report slave id") << 0x11;
    QTest::newRow("vendor function 0x41") << 0x41;
}

void SimCrossCheck::unknownFunctionsAreRefused()
{
    QFETCH(int, function);

    START_BENCH(configuredOptions());
    ModbusClient client = connectClient(1);
    QVERIFY(client);
    // Every function gets the same four data bytes, even those whose real requests have another
    // length, such as 0x10 and 0x11. With the CRC the frame is eight bytes long.
    const uint8_t request[] = {1, static_cast<uint8_t>(function), 0, 0, 0, 1};
    QVERIFY(modbus_send_raw_request(client.get(), request, sizeof request) > 0);
    uint8_t answer[MODBUS_RTU_MAX_ADU_LENGTH];
    const int length = modbus_receive_confirmation(client.get(), answer);
    QCOMPARE(length, 5);
    QCOMPARE(int(answer[1]), function | 0x80);
    // Exception 1 means illegal function.
    QCOMPARE(int(answer[2]), 1);

    // The refused request must not have upset the framing of the next one.
    const ReadResult after = readRegisters(client.get(), 0, 2);
    QVERIFY2(after.ok, modbus_strerror(after.error));
    QCOMPARE(after.values, configuredValues(0, 2));
}

// ---- writes ----------------------------------------------------------------------

void SimCrossCheck::writesParameterRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("value");

    QTest::newRow("row 0 range scaling") << 0 << 12345;
    // The value is passed as the unsigned word that goes over the line: -275 becomes 65261.
    QTest::newRow("row 1 moisture offset, negative") << 1 << int(quint16(-275));
    QTest::newRow("row 2 moisture maximum") << 2 << 9000;
    QTest::newRow("row 3 moisture minimum") << 3 << 250;
    QTest::newRow("row 4 slope LA") << 4 << 11111;
    QTest::newRow("row 5 offset OF") << 5 << 4321;
    QTest::newRow("row 10 range coefficient") << 10 << 7;
    QTest::newRow("row 2 to 0xFFFF") << 2 << 0xFFFF;
}

void SimCrossCheck::writesParameterRows()
{
    QFETCH(int, row);
    QFETCH(int, value);

    START_BENCH(configuredOptions());
    ModbusClient client = connectClient(1);
    QVERIFY(client);

    // Holds eleven values: positions 0 to 9 are registers 0 to 9, and position 10 is register 12.
    QList<quint16> expected = configuredValues(0, 10) << configured(12);
    // Rows are written at 0x0A00 + 2 * row but read back elsewhere: row 4 is written at 0x0A08 and
    // read at register 6, while row 10 is written at 0x0A14 and read at register 12.
    const int target = row == 10 ? 12 : 2 + row;
    // Register 12 sits at position 10 of the list, because registers 10 and 11 are left out; the
    // other targets are their own positions.
    expected[target == 12 ? 10 : target] = static_cast<quint16>(value);

    QCOMPARE(modbus_write_register(client.get(), 0x0A00 + 2 * row, value), 1);

    // Every other register must be untouched.
    const ReadResult low = readRegisters(client.get(), 0, 10);
    QVERIFY2(low.ok, modbus_strerror(low.error));
    const ReadResult range = readRegisters(client.get(), 12, 1);
    QVERIFY2(range.ok, modbus_strerror(range.error));
    QCOMPARE(low.values + range.values, expected);
    // The first thing sent is the answer to the write, and a successful write is answered by
    // repeating the request. value(0) gives an empty string when nothing was sent, so the check
    // fails instead of reading past the end.
    QCOMPARE(m_bench->simulatorLog("tx").value(0), hex(writeRequest(1, 0x0A00 + 2 * row, value)));
}

void SimCrossCheck::writesToUnknownRegistersAreRefused_data()
{
    QTest::addColumn<int>("reg");

    // Rows lie two apart, so an odd address falls between row 0 and row 1.
    QTest::newRow("odd 0x0A01") << 0x0A01;
    QTest::newRow("row 6 0x0A0C") << 0x0A0C;
    QTest::newRow("row 9 0x0A12") << 0x0A12;
    QTest::newRow("row 11 0x0A16") << 0x0A16;
    // Register 2 can be read but not written; its value is changed through row 0 at 0x0A00.
    QTest::newRow("read register 2") << 0x0002;
    QTest::newRow("moisture register 0") << 0x0000;
    QTest::newRow("next to address 0x0B02") << 0x0B02;
}

void SimCrossCheck::writesToUnknownRegistersAreRefused()
{
    QFETCH(int, reg);

    START_BENCH(configuredOptions());
    ModbusClient client = connectClient(1);
    QVERIFY(client);
    QCOMPARE(modbus_write_register(client.get(), reg, 42), -1);
    // errno must be looked at right after the write, before any other call can change it.
    QCOMPARE(errno, int(EMBXILADD));

    const ReadResult after = readRegisters(client.get(), 0, 10);
    QVERIFY2(after.ok, modbus_strerror(after.error));
    // A refusal alone does not prove that nothing was stored, so the registers are read back: none
    // of them may hold 42.
    QCOMPARE(after.values, configuredValues(0, 10));
}

// ---- addressing ------------------------------------------------------------------

void SimCrossCheck::queryAddressAnswersWithOwnAddress_data()
{
    QTest::addColumn<int>("address");
    QTest::newRow("address 1") << 1;
    QTest::newRow("address 17") << 17;
    QTest::newRow("address 247") << 247;
}

void SimCrossCheck::queryAddressAnswersWithOwnAddress()
{
    QFETCH(int, address);

    START_BENCH(configuredOptions() << "--address" << QString::number(address));
    // libmodbus drops answers whose first byte is not its slave id, so the request to
    // 250 goes out raw while the client expects the sensor's real address back; the
    // answer's CRC is then still checked by libmodbus.
    ModbusClient client = connectClient(address);
    QVERIFY(client);
    // Ten registers from 0, asked of the query address 250. The answer is 25 bytes long: three in
    // front, twenty of data and two of CRC.
    const uint8_t request[] = {250, 3, 0, 0, 0, 10};
    QVERIFY(modbus_send_raw_request(client.get(), request, sizeof request) > 0);
    uint8_t answer[MODBUS_RTU_MAX_ADU_LENGTH];
    const int length = modbus_receive_confirmation(client.get(), answer);
    QVERIFY2(length > 0, "no answer that libmodbus accepts as coming from the sensor's own address");
    const QByteArray received(reinterpret_cast<const char *>(answer), length);
    QCOMPARE(hex(received), hex(readAnswer(static_cast<quint8>(address), configuredValues(0, 10))));
}

void SimCrossCheck::queryAddressIgnoresWrites()
{
    START_BENCH(configuredOptions());
    RawPort port;
    QVERIFY(openRaw(port));
    // Row 2 would show up in register 4, which is configured as 9500.
    QVERIFY(port.write(writeRequest(250, 0x0A04, 1111)));
    QCOMPARE(hex(port.collectFor(QuietMs)), QString());
    // This would move the sensor to address 9 if it were obeyed.
    QVERIFY(port.write(writeRequest(250, 0x0B00, 9)));
    QCOMPARE(hex(port.collectFor(QuietMs)), QString());

    // Silence does not show whether a write was carried out. An answer at address 1 proves that
    // the address is unchanged, and the values prove the same for row 2.
    ModbusClient client = connectClient(1);
    QVERIFY(client);
    const ReadResult after = readRegisters(client.get(), 0, 10);
    QVERIFY2(after.ok, modbus_strerror(after.error));
    QCOMPARE(after.values, configuredValues(0, 10));
}

void SimCrossCheck::otherAddressesAreIgnored_data()
{
    QTest::addColumn<int>("target");
    QTest::newRow("address 2") << 2;
    QTest::newRow("address 247") << 247;
    QTest::newRow("broadcast 0") << 0;
    // 249 and 251 sit on either side of the query address 250 and must not be taken for it.
    QTest::newRow("address 249") << 249;
    QTest::newRow("address 251") << 251;
}

void SimCrossCheck::otherAddressesAreIgnored()
{
    QFETCH(int, target);

    START_BENCH(configuredOptions());
    RawPort port;
    QVERIFY(openRaw(port));
    const QByteArray foreign = readRequest(static_cast<quint8>(target), 0, 2);
    QVERIFY(port.write(foreign));
    QCOMPARE(hex(port.collectFor(QuietMs)), QString());
    const QByteArray write = writeRequest(static_cast<quint8>(target), 0x0A04, 1111);
    QVERIFY(port.write(write));
    QCOMPARE(hex(port.collectFor(QuietMs)), QString());

    // Seen and understood, just not for this sensor.
    QCOMPARE(m_bench->simulatorLog("rx"), (QStringList{hex(foreign), hex(write)}));
    // An empty send log confirms the silence from the simulator's side, independently of how long
    // the port was watched.
    QCOMPARE(m_bench->simulatorLog("tx"), QStringList());

    // A request to the sensor's own address shows that the foreign ones left it working. Registers
    // 2 to 4 include the one that the ignored write aimed at.
    const QByteArray own = readRequest(1, 2, 3);
    QVERIFY(port.write(own));
    const QByteArray expected = readAnswer(1, configuredValues(2, 3));
    QCOMPARE(hex(port.read(static_cast<int>(expected.size()), AnswerTimeoutMs)), hex(expected));
}

void SimCrossCheck::addressChange_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("1 to 42") << 1 << 42;
    QTest::newRow("1 to 247") << 1 << 247;
    QTest::newRow("17 to 1") << 17 << 1;
}

void SimCrossCheck::addressChange()
{
    QFETCH(int, from);
    QFETCH(int, to);

    START_BENCH(configuredOptions() << "--address" << QString::number(from));
    // The short timeout is for the read at the old address, which is meant to go unanswered and
    // would otherwise cost two seconds in each row.
    ModbusClient client = connectClient(from, QuietMs);
    QVERIFY(client);

    // The echo comes from the old address, which libmodbus insists on.
    QCOMPARE(modbus_write_register(client.get(), 0x0B00, to), 1);
    QCOMPARE(m_bench->simulatorLog("address"), QStringList{QString::number(to)});

    const ReadResult old = readRegisters(client.get(), 0, 2);
    QVERIFY(!old.ok);
    // The old address must be silent, not refuse: an exception would show up as another errno.
    QCOMPARE(old.error, int(ETIMEDOUT));

    // Only the address that libmodbus puts into its requests changes; the connection stays open.
    modbus_set_slave(client.get(), to);
    const ReadResult now = readRegisters(client.get(), 0, 10);
    QVERIFY2(now.ok, modbus_strerror(now.error));
    QCOMPARE(now.values, configuredValues(0, 10));
    // Writing must work at the new address too. 0x0A08 is row 4, read back at register 6, which
    // held 10123 until now.
    QCOMPARE(modbus_write_register(client.get(), 0x0A08, 4444), 1);
    const ReadResult written = readRegisters(client.get(), 6, 1);
    QVERIFY2(written.ok, modbus_strerror(written.error));
    QCOMPARE(written.values, QList<quint16>{4444});
}

void SimCrossCheck::invalidAddressIsRefused_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("0") << 0;
    QTest::newRow("248") << 248;
    // 250 is refused as a sensor's own address because it serves as the query address.
    QTest::newRow("250") << 250;
    QTest::newRow("0xFFFF") << 0xFFFF;
}

void SimCrossCheck::invalidAddressIsRefused()
{
    QFETCH(int, value);

    START_BENCH(configuredOptions());
    ModbusClient client = connectClient(1);
    QVERIFY(client);
    QCOMPARE(modbus_write_register(client.get(), 0x0B00, value), -1);
    // EMBXILVAL is exception 3, illegal data value: the register exists, but the number is not
    // allowed in it.
    QCOMPARE(errno, int(EMBXILVAL));
    QCOMPARE(m_bench->simulatorLog("address"), QStringList());

    // The client still speaks to address 1, so an answer here also proves that the sensor has not
    // moved.
    const ReadResult after = readRegisters(client.get(), 0, 2);
    QVERIFY2(after.ok, modbus_strerror(after.error));
    QCOMPARE(after.values, configuredValues(0, 2));
}

// ---- framing ---------------------------------------------------------------------

void SimCrossCheck::damagedInputGetsNoAnswerAndIsSkipped_data()
{
    QTest::addColumn<QByteArray>("garbage");

    // The request is eight bytes long, with the low CRC byte at index 6 and the high one at index
    // 7. The variants below each change one thing in a copy.
    const QByteArray good = readRequest(1, 0, 2);
    QByteArray crcLow = good;
    crcLow[6] = static_cast<char>(crcLow.at(6) ^ 0x01);
    QByteArray crcHigh = good;
    crcHigh[7] = static_cast<char>(crcHigh.at(7) ^ 0x80);
    QByteArray payload = good;
    // Index 5 is the low byte of the count, so 2 becomes 6: still a plausible read, which only the
    // CRC gives away.
    payload[5] = static_cast<char>(payload.at(5) ^ 0x04);
    QByteArray swapped = good;
    std::swap(swapped[6], swapped[7]);

    QTest::newRow("CRC low byte wrong") << crcLow;
    QTest::newRow("CRC high byte wrong") << crcHigh;
    QTest::newRow("CRC bytes swapped") << swapped;
    QTest::newRow("payload bit flipped") << payload;
    // Only the last CRC byte is cut off, so the first byte of the next request arrives exactly
    // where that byte would have been.
    QTest::newRow("request cut short") << good.left(7);
    // A damaged write to row 2. If it were carried out, register 4 would hold 1111 in the last
    // check of the test.
    QTest::newRow("write with wrong CRC") << writeRequest(1, 0x0A04, 1111).left(7) + QByteArray(1, '\0');
    QTest::newRow("noise") << fromHex("ff00ff");
    QTest::newRow("single zero byte") << fromHex("00");
}

void SimCrossCheck::damagedInputGetsNoAnswerAndIsSkipped()
{
    QFETCH(QByteArray, garbage);

    START_BENCH(configuredOptions());
    RawPort port;
    QVERIFY(openRaw(port));

    QVERIFY(port.write(garbage));
    // No exception may come back either: a frame with a wrong CRC might have been meant for
    // another device.
    QCOMPARE(hex(port.collectFor(QuietMs)), QString());

    // The simulator has to find the real request behind the leftovers.
    const QByteArray request = readRequest(1, 0, 4);
    QVERIFY(port.write(request));
    const QByteArray expected = readAnswer(1, configuredValues(0, 4));
    QCOMPARE(hex(port.read(static_cast<int>(expected.size()), AnswerTimeoutMs)), hex(expected));

    // The skipped bytes may be logged in several lines. Joined with spaces they must give the
    // garbage exactly, with no byte lost and none taken from the real request.
    QCOMPARE(m_bench->simulatorLog("skip").join(QLatin1Char(' ')), hex(garbage));
    QCOMPARE(m_bench->simulatorLog("rx"), QStringList{hex(request)});
    QCOMPARE(m_bench->simulatorLog("tx"), QStringList{hex(expected)});

    // A write hidden in the garbage must not have been carried out.
    ModbusClient client = connectClient(1);
    QVERIFY(client);
    // Registers 2 to 7 are what rows 0 to 5 write to, so a change made through any of those rows
    // would be seen here.
    const ReadResult rows = readRegisters(client.get(), 2, 6);
    QVERIFY2(rows.ok, modbus_strerror(rows.error));
    QCOMPARE(rows.values, configuredValues(2, 6));
}

void SimCrossCheck::requestArrivingInPiecesIsAnswered()
{
    START_BENCH(configuredOptions());
    RawPort port;
    QVERIFY(openRaw(port));

    // Pauses far longer than Modbus' 3.5-character gap: framing must not rely on timing.
    const QByteArray request = readRequest(1, 8, 2);
    // The eight bytes go out as three, two and three. After each of the first two pieces the
    // simulator must neither answer nor give up what it has.
    for (const QByteArray &piece : {request.left(3), request.mid(3, 2)}) {
        QVERIFY(port.write(piece));
        QCOMPARE(hex(port.collectFor(100)), QString());
    }
    QVERIFY(port.write(request.mid(5)));
    const QByteArray expected = readAnswer(1, configuredValues(8, 2));
    QCOMPARE(hex(port.read(static_cast<int>(expected.size()), AnswerTimeoutMs)), hex(expected));
}

// ---- injected faults -------------------------------------------------------------

void SimCrossCheck::badCrcFault()
{
    START_BENCH(configuredOptions() << "--bad-crc");
    ModbusClient client = connectClient(1);
    QVERIFY(client);
    const ReadResult result = readRegisters(client.get(), 0, 2);
    QVERIFY(!result.ok);
    // libmodbus reports a wrong checksum with its own errno, distinct from a timeout, so this also
    // proves that an answer arrived.
    QCOMPARE(result.error, int(EMBBADCRC));

    RawPort port;
    QVERIFY(openRaw(port));
    QVERIFY(port.write(readRequest(1, 0, 2)));
    const QByteArray good = readAnswer(1, configuredValues(0, 2));
    const QByteArray received = port.read(static_cast<int>(good.size()), AnswerTimeoutMs);
    // The answer has nine bytes. The first seven must be correct, so that the checksum is the only
    // thing wrong with it.
    QCOMPARE(hex(received.left(good.size() - 2)), hex(good.left(good.size() - 2)));
    QVERIFY(received.right(2) != good.right(2));
}

void SimCrossCheck::truncateFault()
{
    START_BENCH(configuredOptions() << "--truncate"
                                    << "5");
    RawPort port;
    QVERIFY(openRaw(port));
    QVERIFY(port.write(readRequest(1, 0, 2)));
    const QByteArray good = readAnswer(1, configuredValues(0, 2));
    // Five of the nine bytes arrive: address, function, byte count and the first register. The
    // quiet check that follows makes sure that the rest does not come late.
    QCOMPARE(hex(port.read(5, AnswerTimeoutMs)), hex(good.left(5)));
    QCOMPARE(hex(port.collectFor(QuietMs)), QString());
    QCOMPARE(m_bench->simulatorLog("tx"), QStringList{hex(good.left(5))});

    ModbusClient client = connectClient(1, QuietMs);
    QVERIFY(client);
    const ReadResult result = readRegisters(client.get(), 0, 2);
    QVERIFY(!result.ok);
    // libmodbus knows from the byte count how much should follow, so a short answer ends in a
    // timeout and not in a CRC error.
    QCOMPARE(result.error, int(ETIMEDOUT));
}

void SimCrossCheck::strayFault()
{
    START_BENCH(configuredOptions() << "--stray"
                                    << "FF 00");
    RawPort port;
    QVERIFY(openRaw(port));
    QVERIFY(port.write(readRequest(1, 0, 2)));
    // The stray bytes come before an otherwise intact answer, which makes eleven bytes in all.
    const QByteArray expected = fromHex("ff00") + readAnswer(1, configuredValues(0, 2));
    QCOMPARE(hex(port.read(static_cast<int>(expected.size()), AnswerTimeoutMs)), hex(expected));
    QCOMPARE(hex(port.collectFor(QuietMs)), QString());
}

void SimCrossCheck::splitFault()
{
    START_BENCH(configuredOptions() << "--split"
                                    << "3:30");
    // libmodbus waits up to its byte timeout between pieces, so it must still see
    // one intact answer.
    ModbusClient client = connectClient(1);
    QVERIFY(client);
    const ReadResult result = readRegisters(client.get(), 0, 10);
    QVERIFY2(result.ok, modbus_strerror(result.error));
    QCOMPARE(result.values, configuredValues(0, 10));
    // The log holds one entry with the whole answer, although it went out in pieces.
    QCOMPARE(m_bench->simulatorLog("tx"), QStringList{hex(readAnswer(1, configuredValues(0, 10)))});
}

void SimCrossCheck::splitFaultPausesBetweenPieces()
{
    // The pause is long so that the quiet window after the first piece is well
    // inside it: the simulator cannot send the rest early, only all at once if the
    // split were not done.
    START_BENCH(configuredOptions() << "--split"
                                    << "4:800");
    RawPort port;
    QVERIFY(openRaw(port));
    QVERIFY(port.write(readRequest(1, 0, 1)));
    const QByteArray expected = readAnswer(1, configuredValues(0, 1));
    // The answer is seven bytes long: four come at once, and the other three only after the pause
    // of 800 ms.
    QCOMPARE(hex(port.read(4, AnswerTimeoutMs)), hex(expected.left(4)));
    QCOMPARE(hex(port.collectFor(100)), QString());
    QCOMPARE(hex(port.read(static_cast<int>(expected.size()) - 4, AnswerTimeoutMs)), hex(expected.mid(4)));
}

void SimCrossCheck::delayFault()
{
    START_BENCH(configuredOptions() << "--delay-ms"
                                    << "400");
    RawPort port;
    QVERIFY(openRaw(port));
    QVERIFY(port.write(readRequest(1, 0, 2)));
    // The simulator cannot answer before its delay has run, however slow the machine.
    QCOMPARE(hex(port.collectFor(150)), QString());
    const QByteArray expected = readAnswer(1, configuredValues(0, 2));
    QCOMPARE(hex(port.read(static_cast<int>(expected.size()), AnswerTimeoutMs)), hex(expected));
}

void SimCrossCheck::dropEveryNthAnswer()
{
    START_BENCH(configuredOptions() << "--drop"
                                    << "3");
    // Two of the six requests are meant to run into the timeout, so a short one keeps the test
    // quick.
    ModbusClient client = connectClient(1, QuietMs);
    QVERIFY(client);

    // Refusals are answers too and count towards every third.
    for (int i = 1; i <= 6; ++i) {
        // Even requests ask for register 10, which does not exist. The six results are therefore
        // value, refusal, drop, refusal, value, drop.
        const bool refused = i % 2 == 0;
        const bool dropped = i % 3 == 0;
        const ReadResult result = readRegisters(client.get(), refused ? 10 : 0, 1);
        // Dropping is checked first because request 6 is both: its refusal is the answer that gets
        // lost, so the client sees a timeout.
        if (dropped) {
            QVERIFY2(!result.ok && result.error == ETIMEDOUT,
                     qPrintable(QStringLiteral("request %1").arg(i)));
        } else if (refused) {
            QVERIFY2(!result.ok && result.error == EMBXILADD,
                     qPrintable(QStringLiteral("request %1").arg(i)));
        } else {
            QVERIFY2(result.ok, qPrintable(QStringLiteral("request %1").arg(i)));
            QCOMPARE(result.values, configuredValues(0, 1));
        }
    }
    // Requests 3 and 6 are dropped; 1, 2, 4 and 5 are sent, the two refusals among them.
    QCOMPARE(m_bench->simulatorLog("drop").size(), 2);
    QCOMPARE(m_bench->simulatorLog("tx").size(), 4);
}

void SimCrossCheck::dropShareIsRepeatable_data()
{
    QTest::addColumn<QString>("share");
    QTest::addColumn<QString>("expectation");
    QTest::newRow("none") << "0"
                          << "all sent";
    QTest::newRow("all") << "1"
                         << "all dropped";
    QTest::newRow("half") << "0.5"
                          << "mixed";
}

void SimCrossCheck::dropShareIsRepeatable()
{
    QFETCH(QString, share);
    QFETCH(QString, expectation);
    constexpr int Requests = 24;

    QStringList patterns;
    // Both runs use a fresh simulator with the same seed, so the choice of dropped answers has to
    // start over identically.
    for (int run = 0; run < 2; ++run) {
        START_BENCH(configuredOptions() << "--drop-share" << share << "--seed"
                                        << "42");
        RawPort port;
        QVERIFY(openRaw(port));
        // The requests go out one after the other without reading the answers, since only the log
        // matters here.
        for (int i = 0; i < Requests; ++i)
            QVERIFY(port.write(readRequest(1, 0, 1)));
        // Every request ends in either a tx or a drop line, so 24 of them together mean that all
        // are dealt with.
        QVERIFY(m_bench->waitForLogLines({"tx", "drop"}, Requests, 10000));
        QString pattern;
        // Reduces the log to one letter per answer, s for sent and d for dropped, in order. Lines
        // with other tags, such as rx, are passed over.
        for (const QString &line : m_bench->simulatorLog()) {
            if (line.startsWith(QLatin1String("tx ")))
                pattern += QLatin1Char('s');
            else if (line.startsWith(QLatin1String("drop ")))
                pattern += QLatin1Char('d');
        }
        patterns << pattern;
        // Ends the first simulator and its line before the next round starts its own.
        m_bench.reset();
    }
    QCOMPARE(patterns.at(0), patterns.at(1));
    // For a share of one half the check asks only that both letters occur, not how often, so it
    // does not depend on the random numbers drawn.
    const QString &pattern = patterns.at(0);
    if (expectation == QLatin1String("all sent"))
        QCOMPARE(pattern, QString(Requests, QLatin1Char('s')));
    else if (expectation == QLatin1String("all dropped"))
        QCOMPARE(pattern, QString(Requests, QLatin1Char('d')));
    else
        QVERIFY2(pattern.contains(QLatin1Char('s')) && pattern.contains(QLatin1Char('d')),
                 qPrintable(pattern));
}

// ---- drift -----------------------------------------------------------------------

void SimCrossCheck::driftMovesMeasurementsWithinBounds()
{
    constexpr int BaseMoisture = 5000;
    constexpr int BaseTemperature = -500;
    START_BENCH(QStringList{"--drift", "--reg", QStringLiteral("0=%1").arg(BaseMoisture), "--reg",
                            QStringLiteral("1=%1").arg(BaseTemperature)});
    ModbusClient client = connectClient(1);
    QVERIFY(client);

    // Movement is measured against the first reading and not against the configured value, because
    // that reading may already have drifted.
    std::optional<QList<quint16>> first;
    bool moistureMoved = false;
    bool temperatureMoved = false;
    // The loop ends as soon as both values have moved; the fifteen seconds are only the limit for
    // a drift that never shows.
    QDeadlineTimer deadline(15000);
    while (!(moistureMoved && temperatureMoved) && !deadline.hasExpired()) {
        const ReadResult result = readRegisters(client.get(), 0, 2);
        QVERIFY2(result.ok, modbus_strerror(result.error));
        const int moisture = result.values.at(0);
        // Temperature is signed but arrives as an unsigned word: -500 is read as 65036, and the
        // cast turns it back.
        const int temperature = static_cast<qint16>(result.values.at(1));
        // Plausible: a few percent and a few degrees around what was configured.
        QVERIFY2(qAbs(moisture - BaseMoisture) <= 500, qPrintable(QString::number(moisture)));
        // Allows -800 to -200 around the configured -500.
        QVERIFY2(qAbs(temperature - BaseTemperature) <= 300, qPrintable(QString::number(temperature)));
        if (!first)
            first = result.values;
        // The flags only ever switch on, so a value that drifts back to where it began still
        // counts as moved.
        moistureMoved |= result.values.at(0) != first->at(0);
        temperatureMoved |= result.values.at(1) != first->at(1);
        QTest::qWait(50);
    }
    QVERIFY(moistureMoved);
    QVERIFY(temperatureMoved);
}

// ---- life cycle ------------------------------------------------------------------

void SimCrossCheck::exitsOnSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void SimCrossCheck::exitsOnSignal()
{
    QFETCH(int, signalNumber);
    // The delay of one second keeps the answer pending while the signal is sent.
    START_BENCH(QStringList{"--delay-ms", "1000"});
    // An answer still waiting in the queue must not hold up the exit.
    RawPort port;
    QVERIFY(openRaw(port));
    QVERIFY(port.write(readRequest(1, 0, 1)));
    // Waits until the request has been taken in. Without this the signal could come first, and
    // there would be no pending answer to test.
    QVERIFY(m_bench->waitForLogLines({"rx"}, 1, 5000));

    // Both start at values that the checks below reject, so they pass only if stopSimulator has
    // filled them in.
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QVERIFY(m_bench->stopSimulator(signalNumber, &exitCode, &status));
    QCOMPARE(status, QProcess::NormalExit);
    QCOMPARE(exitCode, 0);
}

void SimCrossCheck::exitsWhenLineGoesAway()
{
    START_BENCH(QStringList());
    // Takes the pty pair away while the simulator is running, like an adapter being unplugged.
    m_bench->stopLine();
    int exitCode = 0;
    QVERIFY2(m_bench->waitForSimulatorExit(10000, &exitCode), "simulator kept running without its device");
    // Exit code 2 sets a lost line apart from refused options, which give 1, and from a stop by
    // signal, which gives 0.
    QCOMPARE(exitCode, 2);
    QVERIFY(m_bench->simulatorStderr().contains(QLatin1String("line lost")));
}

// The test object is created only once a simulator path and socat have been found. QTest::qExec
// returns the number of failures, which becomes the exit code, so zero means that all went well.
int main(int argc, char *argv[])
{
    return runWithSimulator(argc, argv, [](const QString &simulator, const QStringList &testArgs) {
        SimCrossCheck test(simulator);
        return QTest::qExec(&test, testArgs);
    });
}

#include "tst_sim_libmodbus.moc"
