// The simulated sensor's line behaviour, checked from the tool's end of a socat
// pair: local echo, the baud rate the tool set on its end, several sensors on one
// line (their own registers, colliding answers to 250), answers held until released,
// and answers paced like a real wire.

#include "frames.h"
#include "modbusclient.h"
#include "rawport.h"
#include "simbench.h"
#include "simprocess.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace {

// It caps how long a check waits for something that should come; readFrom leaves its loop as soon
// as the bytes it was asked for are in.
constexpr int AnswerTimeoutMs = 2000;
// How long a check that nothing comes back listens; an answer on a pty takes well
// under a millisecond, so this only has to be long enough not to miss one.
constexpr int QuietMs = 300;

// Builds the Modbus refusal: the address, the function code with its top bit set, the exception
// code, then the CRC. For (1, 0x03, 0x02) that is 01 83 02 and two CRC bytes, five in all.
QByteArray exceptionAnswer(quint8 address, quint8 function, quint8 code)
{
    QByteArray frame;
    frame.append(static_cast<char>(address));
    frame.append(static_cast<char>(function | 0x80));
    frame.append(static_cast<char>(code));
    return withCrc(frame);
}

bool crcHolds(const QByteArray &frame)
{
    // The CRC is recomputed over everything but the last two bytes and the whole frame compared.
    // The size test has to stay first, because chopped(2) needs at least two bytes; three is one
    // byte of content plus the CRC.
    return frame.size() >= 3 && withCrc(frame.chopped(2)) == frame;
}

// What a collision must look like: the answers ANDed byte by byte, FF past the end
// of a shorter one, the last byte inverted should that give a valid CRC.
QByteArray expectedCollision(const QList<QByteArray> &answers)
{
    // The wire is busy as long as the longest answer lasts, so that one sets the length of the
    // result.
    qsizetype length = 0;
    for (const QByteArray &answer : answers)
        length = qMax(length, answer.size());
    QByteArray wire;
    for (qsizetype i = 0; i < length; ++i) {
        // FF leaves an AND unchanged, so an answer that has already ended has no effect on the
        // later bytes. Addresses 1 and 2 in the first byte give FF & 01 & 02 = 00.
        quint8 byte = 0xFF;
        for (const QByteArray &answer : answers) {
            if (i < answer.size())
                byte &= static_cast<quint8>(answer.at(i));
        }
        wire.append(static_cast<char>(byte));
    }
    // An AND of valid frames can happen to be valid itself, for instance when all answers are
    // equal. A true result also means at least three bytes, so back() has something to work on.
    if (crcHolds(wire))
        wire.back() = static_cast<char>(~static_cast<quint8>(wire.back()));
    return wire;
}

// Returns what came in by the deadline, which can be fewer bytes than count, or more, since
// readAll() takes everything there is. Callers compare the whole result, so a surplus byte fails
// them too.
QByteArray readFrom(QSerialPort &port, qsizetype count, int timeoutMs)
{
    // Bytes already buffered are taken first; waitForReadyRead() waits for new data and would sit
    // out its timeout over them.
    QByteArray result = port.readAll();
    const QDeadlineTimer deadline(timeoutMs);
    while (result.size() < count && !deadline.hasExpired()) {
        // The deadline may run out between the loop test and this call, so the wait is kept at 1
        // ms or more.
        port.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
        result += port.readAll();
    }
    return result;
}

QString number(int value)
{
    return QString::number(value);
}

// The monotonic clock does not jump when the system time is set, so two readings can be
// subtracted. wirePacesAnswers takes its start and the arrival of each byte from here.
qint64 monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast comes before the multiplication so that the product is computed in 64 bits whatever
    // the width of tv_sec.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct TimedByte
{
    char byte;
    qint64 readNs; // when this side had it: never before it arrived
};

// Reads one byte at a time, so that each carries the moment it was taken.
QList<TimedByte> readTimed(int fd, qsizetype count, int timeoutMs)
{
    // Gives back fewer than count bytes if the deadline passes first, so a caller must check the
    // size before indexing.
    QList<TimedByte> bytes;
    const QDeadlineTimer deadline(timeoutMs);
    while (bytes.size() < count && !deadline.hasExpired()) {
        pollfd pfd{fd, POLLIN, 0};
        // Zero is a timeout and a negative result an error such as an interrupting signal; either
        // way the loop condition decides whether there is time for another try.
        if (::poll(&pfd, 1, static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))) <= 0)
            continue;
        char byte;
        // The clock is read after the byte is in hand. The stamp can therefore be late but not
        // early, which is what a lower bound on arrival needs.
        if (::read(fd, &byte, 1) == 1)
            bytes.append({byte, monotonicNs()});
    }
    return bytes;
}

} // namespace

// Qt Test runs the private slots as tests, once per row where a _data slot of the same name
// exists. Each test sets up its own line and simulator in m_bench, talks to the client end, and
// then compares both the bytes received and the simulator's log, which is read by kind of entry
// ("rx", "tx", "collide" and so on).
class SimLineCheck : public QObject
{
    Q_OBJECT

public:
    explicit SimLineCheck(QString simulator) : m_simulator(std::move(simulator)) {}

private slots:
    void cleanup();

    void echoComesFirst_data();
    void echoComesFirst();
    void echoOvertakesAnAnswerStillWaiting();

    void answersOnlyAtTheToolsRate_data();
    void answersOnlyAtTheToolsRate();
    void rateIsReadAtEveryRequest();

    void sensorsAnswerAtTheirOwnAddress_data();
    void sensorsAnswerAtTheirOwnAddress();
    void readThroughQueryAddress_data();
    void readThroughQueryAddress();
    void addressChangeMovesOnlyTheSensorAddressed();
    void oneSensorWithAWrongCrc();

    void wirePacesAnswers_data();
    void wirePacesAnswers();

    void heldAnswersWaitForRelease_data();
    void heldAnswersWaitForRelease();
    void releaseWithNothingHeldIsNotKept();

private:
    bool startBench(const QStringList &options, QString *error);
    bool openRaw(RawPort &port);
    bool openSerial(QSerialPort &port, int baud);

    QString m_simulator;
    // Empty until a test fills it, and emptied again by cleanup(), so no log entry carries over
    // from one row to the next.
    std::unique_ptr<SimBench> m_bench;
};

// A macro and not a function, because QVERIFY2 returns from the function it stands in and must end
// the test itself. It is variadic since the commas of a braced option list would otherwise split
// it into several macro arguments.
#define START_BENCH(...)                                                                                     \
    do {                                                                                                     \
        QString benchError;                                                                                  \
        QVERIFY2(startBench(QStringList(__VA_ARGS__), &benchError), qPrintable(benchError));                 \
    } while (false)

bool SimLineCheck::startBench(const QStringList &options, QString *error)
{
    m_bench = std::make_unique<SimBench>();
    // The simulator is started only once the line is up, and the error text comes from whichever
    // step failed first.
    return m_bench->startLine(error) && m_bench->startSimulator(m_simulator, options, error);
}

bool SimLineCheck::openRaw(RawPort &port)
{
    QString error;
    if (!port.open(m_bench->clientDevice(), &error)) {
        // The reason is logged here because the caller's QVERIFY would show just the failed
        // expression.
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

// The tool's own way of setting a rate, custom rates (14400) included.
bool SimLineCheck::openSerial(QSerialPort &port, int baud)
{
    port.setPortName(m_bench->clientDevice());
    if (!port.open(QIODevice::ReadWrite) || !port.setBaudRate(baud)) {
        qWarning("%s: %s", qPrintable(port.portName()), qPrintable(port.errorString()));
        return false;
    }
    // The rate is read back, so a test does not go on with a port that reports another rate than
    // the one it asked for.
    return port.baudRate() == baud;
}

void SimLineCheck::cleanup()
{
    // Qt Test calls this after every test and every data row, failed ones included, so the next
    // row cannot meet a leftover line or simulator.
    m_bench.reset();
}

// ---- local echo --------------------------------------------------------------------

void SimLineCheck::echoComesFirst_data()
{
    // "sent" is what the tool writes, "line" everything it must then read back in order, and
    // "answers" the simulator's "tx" entries, which leave out the echo.
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("answers");

    const QByteArray read = readRequest(1, 0, 2);
    const QByteArray readAnswered = readAnswer(1, {4321, quint16(-1234)});
    QTest::newRow("read 01 03 0000 0002") << read << read + readAnswered << QStringList{hex(readAnswered)};

    // The answer to a write is the request itself: the line carries it twice.
    const QByteArray write = writeRequest(1, 0x0A04, 1111);
    QTest::newRow("write 01 06 0A04 0457") << write << write + write << QStringList{hex(write)};

    // Address 1 does exist here, so the request is answered, with exception 02: the line is the 8
    // request bytes followed by 01 83 02 and its CRC.
    const QByteArray refused = readRequest(1, 10, 1);
    const QByteArray exception = exceptionAnswer(1, 0x03, 0x02);
    QTest::newRow("read of register 10, refused") << refused << refused + exception
                                                  << QStringList{hex(exception)};

    // The simulator runs at address 1 in this test, so a request to 2 is echoed by the line but
    // answered by nobody.
    const QByteArray foreign = readRequest(2, 0, 2);
    QTest::newRow("read for address 2, echo only") << foreign << foreign << QStringList();

    // The two stray bytes must come back in the echo without spoiling the request behind them,
    // which still gets its normal answer.
    const QByteArray noisy = fromHex("ff00") + readRequest(1, 0, 1);
    const QByteArray noisyAnswered = readAnswer(1, {4321});
    QTest::newRow("FF 00 before a read, echoed too") << noisy << noisy + noisyAnswered
                                                     << QStringList{hex(noisyAnswered)};
}

void SimLineCheck::echoComesFirst()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, line);
    QFETCH(QStringList, answers);

    START_BENCH({"--echo", "--reg", "0=4321", "--reg", "1=-1234"});
    RawPort port;
    QVERIFY(openRaw(port));
    QVERIFY(port.write(sent));
    // Echo and answer are compared as one run of bytes, so the order is checked as well. In the
    // first row that is 8 bytes of echo and 9 of answer.
    QCOMPARE(hex(port.read(static_cast<int>(line.size()), AnswerTimeoutMs)), hex(line));
    // Anything still arriving would be a second echo or a second answer.
    QCOMPARE(hex(port.collectFor(QuietMs)), QString());

    // The pty may hand the bytes over in pieces; each piece is echoed as it comes.
    QCOMPARE(m_bench->simulatorLog("echo").join(QLatin1Char(' ')), hex(sent));
    QCOMPARE(m_bench->simulatorLog("tx"), answers);
}

void SimLineCheck::echoOvertakesAnAnswerStillWaiting()
{
    // The adapter echoes while the sensor is still thinking: an answer waiting out
    // its delay must not hold back the echo of the next request.
    START_BENCH({"--echo", "--delay-ms", "600000"});
    RawPort port;
    QVERIFY(openRaw(port));
    const QByteArray first = readRequest(1, 0, 1);
    QVERIFY(port.write(first));
    QCOMPARE(hex(port.read(static_cast<int>(first.size()), AnswerTimeoutMs)), hex(first));
    // The second request may go out only after the first has been taken in; otherwise no answer
    // would be waiting yet and the test would prove nothing. The delay of ten minutes far exceeds
    // every timeout here.
    QVERIFY(m_bench->waitForLogLines({"rx"}, 1, AnswerTimeoutMs));

    const QByteArray second = writeRequest(1, 0x0A04, 1111);
    QVERIFY(port.write(second));
    QCOMPARE(hex(port.read(static_cast<int>(second.size()), AnswerTimeoutMs)), hex(second));
    // Still no answer sent, so the second echo did pass the waiting one.
    QCOMPARE(m_bench->simulatorLog("tx"), QStringList());
}

// ---- baud rate ---------------------------------------------------------------------

void SimLineCheck::answersOnlyAtTheToolsRate_data()
{
    QTest::addColumn<int>("simulatorBaud");
    QTest::addColumn<int>("toolBaud");
    // Matters only in rows where the two rates differ. The matching row with "noise" shows that
    // the setting leaves normal answers alone.
    QTest::addColumn<QString>("wrongBaud");

    QTest::newRow("9600, tool at 9600") << 9600 << 9600 << "silent";
    QTest::newRow("19200, tool at 19200") << 19200 << 19200 << "noise";
    QTest::newRow("14400, tool at 14400") << 14400 << 14400 << "silent";
    QTest::newRow("4800, tool at 4800") << 4800 << 4800 << "silent";
    QTest::newRow("9600, tool at 19200, silent") << 9600 << 19200 << "silent";
    QTest::newRow("19200, tool at 4800, silent") << 19200 << 4800 << "silent";
    QTest::newRow("9600, tool at 14400, noise") << 9600 << 14400 << "noise";
    QTest::newRow("14400, tool at 9600, noise") << 14400 << 9600 << "noise";
}

void SimLineCheck::answersOnlyAtTheToolsRate()
{
    QFETCH(int, simulatorBaud);
    QFETCH(int, toolBaud);
    QFETCH(QString, wrongBaud);

    // START_BENCH does not fit here: --peer needs the name of the client device, which has to be
    // asked of a bench whose line is already up.
    m_bench = std::make_unique<SimBench>();
    QString error;
    QVERIFY2(m_bench->startLine(&error), qPrintable(error));
    QVERIFY2(m_bench->startSimulator(m_simulator,
                                     {"--reg", "0=4321", "--baud", number(simulatorBaud), "--peer",
                                      m_bench->clientDevice(), "--wrong-baud", wrongBaud},
                                     &error),
             qPrintable(error));
    QSerialPort port;
    QVERIFY(openSerial(port, toolBaud));
    // A read request is 8 bytes: address, function, two 16-bit words and the CRC. No event loop
    // runs in the test, so the write has to be pushed out by waiting for it.
    QVERIFY(port.write(readRequest(1, 0, 1)) == 8 && port.waitForBytesWritten(AnswerTimeoutMs));

    if (simulatorBaud == toolBaud) {
        const QByteArray expected = readAnswer(1, {4321});
        QCOMPARE(hex(readFrom(port, expected.size(), AnswerTimeoutMs)), hex(expected));
        QCOMPARE(m_bench->simulatorLog("unheard"), QStringList());
        return;
    }

    QVERIFY(m_bench->waitForLogLines({"unheard"}, 1, AnswerTimeoutMs));
    // The entry names the tool's rate, not the simulator's: 19200 in the row "9600, tool at 19200,
    // silent".
    QCOMPARE(m_bench->simulatorLog("unheard"), QStringList{number(toolBaud)});
    // Holds for noise as well, which is logged under "noise" and not as an answer.
    QCOMPARE(m_bench->simulatorLog("tx"), QStringList());
    if (wrongBaud == QLatin1String("silent")) {
        QVERIFY(!port.waitForReadyRead(QuietMs));
        QCOMPARE(hex(port.readAll()), QString());
        return;
    }
    QVERIFY(m_bench->waitForLogLines({"noise"}, 1, AnswerTimeoutMs));
    // value(0) yields an empty string if there is no entry, and the length check below then fails
    // instead of the access.
    const QString logged = m_bench->simulatorLog("noise").value(0);
    const QByteArray noise = QByteArray::fromHex(logged.toLatin1());
    QVERIFY2(noise.size() >= 3 && noise.size() <= 12, qPrintable(logged));
    // Noise with a valid CRC could be taken for a real frame by the tool.
    QVERIFY2(!crcHolds(noise), qPrintable(logged));
    // The tool has to receive exactly the bytes the simulator says it put on the line.
    QCOMPARE(hex(readFrom(port, noise.size(), AnswerTimeoutMs)), logged);
}

void SimLineCheck::rateIsReadAtEveryRequest()
{
    m_bench = std::make_unique<SimBench>();
    QString error;
    QVERIFY2(m_bench->startLine(&error), qPrintable(error));
    // No --baud is given, and the simulator then listens at 9600, as the two requests below show:
    // one at 4800 goes unheard, one at 9600 is answered.
    QVERIFY2(m_bench->startSimulator(m_simulator, {"--reg", "4=9500", "--peer", m_bench->clientDevice()}, &error),
             qPrintable(error));
    QSerialPort port;
    QVERIFY(openSerial(port, 4800));

    // Not heard, so not carried out.
    QVERIFY(port.write(writeRequest(1, 0x0A04, 1111)) == 8 && port.waitForBytesWritten(AnswerTimeoutMs));
    QVERIFY(m_bench->waitForLogLines({"unheard"}, 1, AnswerTimeoutMs));
    QCOMPARE(m_bench->simulatorLog("unheard"), QStringList{"4800"});

    // The port stays open and the simulator keeps running, so an answer now means that the rate
    // was looked up again and not remembered from the start or from the first request.
    QVERIFY(port.setBaudRate(9600));
    QVERIFY(port.write(readRequest(1, 4, 1)) == 8 && port.waitForBytesWritten(AnswerTimeoutMs));
    const QByteArray expected = readAnswer(1, {9500});
    QCOMPARE(hex(readFrom(port, expected.size(), AnswerTimeoutMs)), hex(expected));
    // Still the one entry from the write at 4800; the request at 9600 added none.
    QCOMPARE(m_bench->simulatorLog("unheard").size(), 1);
}

// ---- several sensors on one line ---------------------------------------------------

void SimLineCheck::sensorsAnswerAtTheirOwnAddress_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("first");
    QTest::addColumn<QList<quint16>>("expected"); // empty: nobody answers

    // Registers are unsigned on the wire, so -5 travels as 65531 (FFFB) and the expected value is
    // cast the same way.
    QTest::newRow("sensor 3, own moisture and temperature") << 3 << 0 << QList<quint16>{111, quint16(-5)};
    QTest::newRow("sensor 0x10, own PT100 and shared voltage") << 16 << 8 << QList<quint16>{10850, 362};
    QTest::newRow("sensor 200, factory PT100 and shared voltage") << 200 << 8 << QList<quint16>{10000, 362};
    QTest::newRow("no sensor at 4") << 4 << 0 << QList<quint16>();
}

void SimLineCheck::sensorsAnswerAtTheirOwnAddress()
{
    QFETCH(int, address);
    QFETCH(int, first);
    QFETCH(QList<quint16>, expected);

    // A value given with --reg holds for the sensors on the line, and one listed after a sensor's
    // address for that sensor alone. Sensor 200 lists none, so it reports 362 from --reg in
    // register 9 and its built-in 10000 in register 8.
    START_BENCH({"--reg", "9=362", "--sensor", "3:0=111,1=-5", "--sensor", "0x10:0=0x0222,8=10850", "--sensor",
                 "200"});
    ModbusClient client = connectModbus(m_bench->clientDevice(), address, QuietMs);
    QVERIFY(client);
    const ReadResult result = readRegisters(client.get(), first, 2);
    // Silence must reach the master as a timeout, not as an exception answer, and the log must
    // show that nothing was sent.
    if (expected.isEmpty()) {
        QVERIFY(!result.ok);
        QCOMPARE(result.error, int(ETIMEDOUT));
        QCOMPARE(m_bench->simulatorLog("tx"), QStringList());
        return;
    }
    QVERIFY2(result.ok, modbus_strerror(result.error));
    QCOMPARE(result.values, expected);
    // Several sensors share the line, but a request to one address is answered by one of them.
    QCOMPARE(m_bench->simulatorLog("collide"), QStringList());
}

// A sensor of its own with a wrong CRC: libmodbus refuses its answer, and its neighbour's is sound.
void SimLineCheck::oneSensorWithAWrongCrc()
{
    // bad-crc stands in the same comma-separated list as the register values and applies to sensor
    // 7 alone.
    START_BENCH({"--sensor", "3:0=111", "--sensor", "7:bad-crc,0=777"});
    ModbusClient faulty = connectModbus(m_bench->clientDevice(), 7, QuietMs);
    QVERIFY(faulty);
    const ReadResult spoiled = readRegisters(faulty.get(), 0, 1);
    QVERIFY(!spoiled.ok);
    QCOMPARE(spoiled.error, int(EMBBADCRC));
    // The first client is released before the second opens the same device, so that two masters
    // never compete for the bytes.
    faulty.reset();

    ModbusClient sound = connectModbus(m_bench->clientDevice(), 3, QuietMs);
    QVERIFY(sound);
    const ReadResult result = readRegisters(sound.get(), 0, 1);
    QVERIFY2(result.ok, modbus_strerror(result.error));
    QCOMPARE(result.values, QList<quint16>{111});
}

void SimLineCheck::readThroughQueryAddress_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QList<QByteArray>>("answers"); // what each sensor would say alone
    // The "collide" entry: the addresses of the sensors that spoke together, separated by spaces.
    // It is empty when one sensor answers alone.
    QTest::addColumn<QString>("colliding");

    // The sensor answers a request to 250 under its own address, 0x2A = 42, which is how a master
    // can find out an unknown address.
    QTest::newRow("one sensor at 0x2A")
        << QStringList{"--sensor", "0x2A:0=4321,1=-40"} << readRequest(250, 0, 2)
        << QList<QByteArray>{readAnswer(42, {4321, quint16(-40)})} << QString();
    QTest::newRow("three sensors")
        << QStringList{"--sensor", "3:0=111,1=5", "--sensor", "0x10:0=0x0222,1=6", "--sensor", "200:0=7,1=8"}
        << readRequest(250, 0, 2)
        << QList<QByteArray>{readAnswer(3, {111, 5}), readAnswer(16, {0x222, 6}), readAnswer(200, {7, 8})}
        << "3 16 200";
    // With equal registers the function, length and data bytes survive the AND; the address (1 & 2
    // = 0) and the CRC bytes are where the answers can differ.
    QTest::newRow("two sensors, same registers")
        << QStringList{"--reg", "0=4321", "--reg", "1=-1234", "--sensor", "1", "--sensor", "2"}
        << readRequest(250, 0, 2)
        << QList<QByteArray>{readAnswer(1, {4321, quint16(-1234)}), readAnswer(2, {4321, quint16(-1234)})}
        << "1 2";
    // Refusals collide like any other answer: the addresses AND to 0, while 83 and 02 come through
    // unchanged.
    QTest::newRow("three sensors, register 10 refused by all")
        << QStringList{"--sensor", "3", "--sensor", "0x10", "--sensor", "200"} << readRequest(250, 10, 1)
        << QList<QByteArray>{exceptionAnswer(3, 3, 2), exceptionAnswer(16, 3, 2), exceptionAnswer(200, 3, 2)}
        << "3 16 200";
    // A collision does not need address 250. Here the address byte stays 5, and the values come
    // out as 1 & 3 = 1 and 2 & 4 = 0.
    QTest::newRow("two sensors sharing address 5")
        << QStringList{"--sensor", "5:0=1,1=2", "--sensor", "5:0=3,1=4"} << readRequest(5, 0, 2)
        << QList<QByteArray>{readAnswer(5, {1, 2}), readAnswer(5, {3, 4})} << "5 5";
}

void SimLineCheck::readThroughQueryAddress()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, request);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QString, colliding);

    START_BENCH(options);
    RawPort port;
    QVERIFY(openRaw(port));
    QVERIFY(port.write(request));
    // A lone answer must arrive untouched, so it does not go through the collision rule.
    const QByteArray expected = answers.size() == 1 ? answers.first() : expectedCollision(answers);
    const QByteArray received = port.read(static_cast<int>(expected.size()), AnswerTimeoutMs);
    QCOMPARE(hex(received), hex(expected));
    QCOMPARE(hex(port.collectFor(QuietMs)), QString());

    QCOMPARE(m_bench->simulatorLog("collide"), colliding.isEmpty() ? QStringList() : QStringList{colliding});
    // A collision must never read as one sensor's answer.
    QCOMPARE(crcHolds(received), colliding.isEmpty());
}

void SimLineCheck::addressChangeMovesOnlyTheSensorAddressed()
{
    START_BENCH({"--sensor", "3:0=111", "--sensor", "4:0=222"});
    ModbusClient client = connectModbus(m_bench->clientDevice(), 3, QuietMs);
    QVERIFY(client);
    // Changes the slave address on the open client and leaves it changed, so a later write goes to
    // the address that was read last.
    const auto readAt = [&client](int address) {
        modbus_set_slave(client.get(), address);
        return readRegisters(client.get(), 0, 1);
    };

    // libmodbus returns the number of registers written, 1, once it has accepted the answer to the
    // write. The next reads then find the sensor at 9 and nobody at 3.
    QCOMPARE(modbus_write_register(client.get(), 0x0B00, 9), 1);
    QCOMPARE(m_bench->simulatorLog("address"), QStringList{"9"});
    QCOMPARE(readAt(3).error, int(ETIMEDOUT));
    QCOMPARE(readAt(9).values, QList<quint16>{111});
    // Besides checking that the other sensor kept its address, this read leaves the client at
    // slave 4. The write below depends on that: it reaches the sensor at 4 and moves it to 3.
    QCOMPARE(readAt(4).values, QList<quint16>{222});

    // The freed address can be taken by the other sensor.
    QCOMPARE(modbus_write_register(client.get(), 0x0B00, 3), 1);
    QCOMPARE(m_bench->simulatorLog("address"), (QStringList{"9", "3"}));
    QCOMPARE(readAt(3).values, QList<quint16>{222});
    QCOMPARE(readAt(9).values, QList<quint16>{111});
    QCOMPARE(m_bench->simulatorLog("collide"), QStringList());
}

// ---- answers paced like a wire --------------------------------------------------------

void SimLineCheck::wirePacesAnswers_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<QByteArray>>("requests"); // written at once, one after the other
    QTest::addColumn<int>("turnaroundNs");           // the sensor's silence before it talks
    QTest::addColumn<int>("delayMs");

    const QList<QByteArray> one{readRequest(1, 0, 2)};
    // 3.5 characters of 11 bits, and the fixed 1.75 ms above 19200 baud.
    QTest::newRow("9600") << 9600 << QStringList() << one << 4010417 << 0;
    // 3.5 × 11 bits / 1200 baud is 32.083333 ms, rounded up to a whole nanosecond; at 9600 the
    // same sum gives 4.010417 ms.
    QTest::newRow("1200") << 1200 << QStringList() << one << 32083334 << 0;
    // The formula would give about 1.003 ms here, so this row tells the fixed value from the
    // computed one.
    QTest::newRow("38400, turnaround 1.75 ms") << 38400 << QStringList() << one << 1750000 << 0;
    QTest::newRow("9600, --delay-ms 30 on top")
        << 9600 << QStringList{"--delay-ms", "30"} << one << 4010417 << 30;
    // The second answer waits until the first is through.
    QTest::newRow("9600, two sensors asked at once")
        << 9600 << QStringList{"--sensor", "1:0=4321,1=-1234", "--sensor", "2:0=4321,1=-1234"}
        << QList<QByteArray>{readRequest(1, 0, 2), readRequest(2, 0, 2)} << 4010417 << 0;
}

// Timers never fire early, so what the wire allows is a lower bound on when each byte can be read;
// nothing here bounds how late it may come.
void SimLineCheck::wirePacesAnswers()
{
    QFETCH(int, baud);
    QFETCH(QStringList, options);
    QFETCH(QList<QByteArray>, requests);
    QFETCH(int, turnaroundNs);
    QFETCH(int, delayMs);

    // Rows with --sensor bring their own registers. The others get the same two values here, so
    // one expected answer fits every row.
    if (!options.contains(QLatin1String("--sensor")))
        options << "--reg"
                << "0=4321"
                << "--reg"
                << "1=-1234";
    START_BENCH(options << "--wire"
                        << "--baud" << number(baud));
    RawPort port;
    QVERIFY(openRaw(port));

    QByteArray written;
    QByteArray expected;
    for (const QByteArray &request : requests) {
        written += request;
        // The first byte of a request is the address, and the answer carries it too. The expected
        // bytes follow the order of the requests.
        expected += readAnswer(quint8(request.at(0)), {4321, quint16(-1234)});
    }
    const qint64 writtenNs = monotonicNs(); // the requests cannot arrive before they are written
    QVERIFY(port.write(written));
    // The slowest row, 1200 baud, needs about 188 ms for request, pause and answer, so 5 s is a
    // limit for failures only.
    const QList<TimedByte> bytes = readTimed(port.fd(), expected.size(), 5000);
    QByteArray received;
    for (const TimedByte &timed : bytes)
        received.append(timed.byte);
    // This also guards the loop below, which indexes bytes by position: with a byte missing, the
    // test ends here.
    QCOMPARE(hex(received), hex(expected));

    // One character takes 11 bits on the wire: 1.146 ms at 9600 baud.
    const double characterNs = 11e9 / baud;
    double lineFreeNs = 0; // since writtenNs: when the answer before is through
    qsizetype index = 0;
    for (const QByteArray &request : requests) {
        // An answer starts after its request has passed, the pause and any delay, or when the line
        // is free, whichever is later. In the row with two sensors the second could start at 13.18
        // ms, but the first answer lasts until 23.49 ms, so that counts.
        const double startNs = qMax(request.size() * characterNs + turnaroundNs + delayMs * 1e6, lineFreeNs);
        const qsizetype answerSize = readAnswer(1, {0, 0}).size();
        // A byte can be read once its last bit is through, hence k + 1. At 9600 the first is due
        // after 14,322,917 ns and is checked against 14,321,000 ns. index runs on across the
        // answers, as bytes holds them all.
        for (qsizetype k = 0; k < answerSize; ++k, ++index) {
            // Rounded down to a microsecond, so that the simulator's own rounding cannot fail it.
            const qint64 earliestNs = qint64((startNs + (k + 1) * characterNs) / 1000) * 1000 - 1000;
            const qint64 tookNs = bytes.at(index).readNs - writtenNs;
            QVERIFY2(tookNs >= earliestNs,
                     qPrintable(QStringLiteral("byte %1 read after %2 us, the wire allows "
                                               "%3 us at the soonest")
                                    .arg(index)
                                    .arg(tookNs / 1000)
                                    .arg(earliestNs / 1000)));
        }
        lineFreeNs = startNs + answerSize * characterNs;
    }
}

// ---- answers held until released ---------------------------------------------------

void SimLineCheck::heldAnswersWaitForRelease_data()
{
    QTest::addColumn<QString>("releaseBy");
    QTest::addColumn<bool>("echo");

    QTest::newRow("release line on stdin") << "stdin" << false;
    QTest::newRow("SIGUSR1") << "SIGUSR1" << false;
    QTest::newRow("release line, echo not held") << "stdin" << true;
}

void SimLineCheck::heldAnswersWaitForRelease()
{
    QFETCH(QString, releaseBy);
    QFETCH(bool, echo);

    m_bench = std::make_unique<SimBench>();
    QString error;
    QVERIFY2(m_bench->startLine(&error), qPrintable(error));
    QStringList options{"--hold", "--reg", "0=4321", "--reg", "8=10850"};
    if (echo)
        options << "--echo";
    // The test talks to this simulator by stdin and signals, so it runs it itself instead of
    // through the bench. Being local, it is destroyed when the function returns, before cleanup()
    // drops the line it is attached to.
    SimProcess sim;
    QVERIFY2(sim.start(m_simulator, options << m_bench->simulatorDevice(), &error), qPrintable(error));
    // Each call releases one answer, by the means the row names.
    const auto release = [&] {
        return releaseBy == QLatin1String("SIGUSR1") ? sim.sendSignal(SIGUSR1) : sim.writeLine("release");
    };

    RawPort port;
    QVERIFY(openRaw(port));
    const QByteArray requests = readRequest(1, 0, 1) + readRequest(1, 8, 1);
    QVERIFY(port.write(requests));
    // Both answers must be held before the first release, or the log order checked at the end
    // would depend on timing.
    QVERIFY(sim.waitForLog("hold", 2, AnswerTimeoutMs));
    if (echo)
        QCOMPARE(hex(port.read(static_cast<int>(requests.size()), AnswerTimeoutMs)), hex(requests));
    // With both answers ready and the echo, if any, already read, silence shows that the hold
    // works.
    QCOMPARE(hex(port.collectFor(QuietMs)), QString());

    const QByteArray first = readAnswer(1, {4321});
    const QByteArray second = readAnswer(1, {10850});
    QVERIFY(release());
    QCOMPARE(hex(port.read(static_cast<int>(first.size()), AnswerTimeoutMs)), hex(first));
    // One release frees one answer, the oldest; the second has to stay back until the next.
    QCOMPARE(hex(port.collectFor(QuietMs)), QString());
    QVERIFY(release());
    QCOMPARE(hex(port.read(static_cast<int>(second.size()), AnswerTimeoutMs)), hex(second));

    // The bytes can reach the port before the log entry is read, so the entries are awaited before
    // the comparison.
    QVERIFY(sim.waitForLog("tx", 2, AnswerTimeoutMs));
    // The three kinds are taken as one sequence, so it also checks that each "tx" follows its own
    // "release" and that the answers leave in the order they were held.
    QCOMPARE(sim.log({"hold", "release", "tx"}),
             (QStringList{"hold " + hex(first), "hold " + hex(second), "release " + hex(first), "tx " + hex(first),
                          "release " + hex(second), "tx " + hex(second)}));
}

void SimLineCheck::releaseWithNothingHeldIsNotKept()
{
    m_bench = std::make_unique<SimBench>();
    QString error;
    QVERIFY2(m_bench->startLine(&error), qPrintable(error));
    SimProcess sim;
    QVERIFY2(sim.start(m_simulator, {"--hold", "--reg", "0=4321", m_bench->simulatorDevice()}, &error),
             qPrintable(error));
    QVERIFY(sim.writeLine("release"));
    // Waiting for this message makes sure the early release is used up before a request exists.
    // Without it, the release could arrive after the answer was held and rightly send it.
    QVERIFY(sim.waitForStderr(QStringLiteral("no answer is held"), AnswerTimeoutMs));

    RawPort port;
    QVERIFY(openRaw(port));
    QVERIFY(port.write(readRequest(1, 0, 1)));
    QVERIFY(sim.waitForLog("hold", 1, AnswerTimeoutMs));
    // A release that had been remembered would let the answer out here.
    QCOMPARE(hex(port.collectFor(QuietMs)), QString());
    QVERIFY(sim.writeLine("release"));
    const QByteArray expected = readAnswer(1, {4321});
    QCOMPARE(hex(port.read(static_cast<int>(expected.size()), AnswerTimeoutMs)), hex(expected));
}

int main(int argc, char *argv[])
{
    // The test object is built once the simulator's path is known, and the remaining arguments go
    // to Qt Test. qExec() returns 0 when everything passed.
    return runWithSimulator(argc, argv, [](const QString &simulator, const QStringList &testArgs) {
        SimLineCheck test(simulator);
        return QTest::qExec(&test, testArgs);
    });
}

#include "tst_sim_line.moc"
