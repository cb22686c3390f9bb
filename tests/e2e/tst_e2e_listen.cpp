// kt-sensor listen beside a master on a bus: three ptys joined as one pair of wires (PtyBus), the
// simulated sensor with its faults on one, kt-sensor read or get as the site's master on another,
// the listener on the third. Its rows, outcomes and per-address summary are checked against what
// the master traced (-v) and the sensor logged; its capture is read back with tshark; and nothing
// it does puts a byte on the wires.
#include "listenbed.h"
#include "ptybus.h"
#include "referencecrc.h"
#include "skiporfail.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <map>
#include <memory>
#include <optional>

namespace {

using listenbed::PatienceMs;

// The master's words for an outcome, as the listener's rows key them.
const std::map<QString, QString> OutcomeKeys{
    {QStringLiteral("normal"), QStringLiteral("ok")},
    {QStringLiteral("no answer"), QStringLiteral("no_answer")},
    {QStringLiteral("incomplete answer"), QStringLiteral("incomplete")},
    {QStringLiteral("CRC error"), QStringLiteral("bad_crc")},
    {QStringLiteral("answer from another address"), QStringLiteral("wrong_address")},
    {QStringLiteral("stray bytes around the answer"), QStringLiteral("stray_bytes")},
    {QStringLiteral("late answer"), QStringLiteral("late")},
};

QString keyOf(const QString &masterWords)
{
    if (masterWords.startsWith(QLatin1String("exception")))
        return QStringLiteral("exception");
    const auto found = OutcomeKeys.find(masterWords);
    return found == OutcomeKeys.end() ? QStringLiteral("? ") + masterWords : found->second;
}

QByteArray bytesOf(const QString &hex)
{
    return QByteArray::fromHex(hex.toLatin1());
}

bool wholeFrame(const QByteArray &frame)
{
    return frame.size() >= 4 && withReferenceCrc(frame.left(frame.size() - 2)) == frame;
}

// The answer at the end of what the sensor sent (stray bytes may come before it), when it is whole.
std::optional<QByteArray> wholeFrameAtEnd(const QByteArray &bytes)
{
    for (qsizetype length = bytes.size(); length >= 4; --length)
        if (wholeFrame(bytes.right(length)))
            return bytes.right(length);
    return std::nullopt;
}

// What the master traced, its outcomes as the listener's rows key them.
listenbed::MasterTrace masterTrace(const QString &stderrText)
{
    listenbed::MasterTrace trace = listenbed::masterTrace(stderrText);
    for (QString &outcome : trace.outcomes)
        outcome = keyOf(outcome);
    return trace;
}

struct Summary
{
    int requests = -1;
    int answers = -1;
    QMap<QString, int> outcomes;
    QString moisture;
    QString temperature;
    QString maxMs;
};

// "summary: address 1: 3 requests, 3 answers (ok 3); response last 1.20 ms, mean ..., max 2.00 ms;
// moisture 23.45 %, temperature 26.00 °C"
std::map<int, Summary> summaries(const QString &stderrText)
{
    static const QRegularExpression line(QStringLiteral(
        "summary: address (\\d+): (\\d+) requests, (\\d+) answers(?: \\(([^)]*)\\))?; response last \\S+(?: ms)?, "
        "mean \\S+(?: ms)?, max (\\S+)(?: ms)?; moisture (\\S+)(?: %)?, temperature (\\S+)"));
    std::map<int, Summary> found;
    for (const QString &text : stderrText.split(u'\n')) {
        const auto match = line.match(text);
        if (!match.hasMatch())
            continue;
        Summary summary;
        summary.requests = match.captured(2).toInt();
        summary.answers = match.captured(3).toInt();
        for (const QString &count : match.captured(4).split(QStringLiteral(", "), Qt::SkipEmptyParts))
            summary.outcomes[count.section(u' ', 0, 0)] = count.section(u' ', 1).toInt();
        summary.maxMs = match.captured(5);
        summary.moisture = match.captured(6);
        summary.temperature = match.captured(7);
        found[match.captured(1).toInt()] = summary; // the last summary of an address stands
    }
    return found;
}

} // namespace

class TestE2EListen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PtyBus> m_bus;
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_sim;
    QProcess m_listener;
    QString m_listenerErr;

    QString device(PtyBus::End end) const { return m_bus->device(end); }
    QString capturePath() const { return m_dir->filePath(QStringLiteral("bus.pcap")); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KT_SENSOR_TOOL_HOME"), m_dir->path());
        return env;
    }

    void startBus()
    {
        m_bus = std::make_unique<PtyBus>();
        m_dir = std::make_unique<QTemporaryDir>();
        QString error;
        QVERIFY2(m_bus->start(&error), qPrintable(error));
    }

    void startSensor(const QStringList &options)
    {
        m_sim.start(QStringLiteral(KT_SENSOR_SIM), QStringList(options) << device(PtyBus::End::Sensor));
        QVERIFY2(m_sim.waitForStarted(PatienceMs), qPrintable(m_sim.errorString()));
        while (!m_sim.canReadLine())
            QVERIFY2(m_sim.waitForReadyRead(PatienceMs), qPrintable(QString::fromLocal8Bit(m_sim.readAllStandardError())));
        QCOMPARE(QString::fromLocal8Bit(m_sim.readLine()).trimmed(), QStringLiteral("ready ") + device(PtyBus::End::Sensor));
    }

    // What the sensor logged under tag ("tx", "rx"), each line's hex.
    QStringList sensorLog(const QString &tag)
    {
        m_sim.waitForReadyRead(0);
        m_simLog += QString::fromLocal8Bit(m_sim.readAllStandardOutput());
        QStringList lines;
        for (const QString &line : m_simLog.split(u'\n'))
            if (line.startsWith(tag + u' '))
                lines << line.mid(tag.size() + 1).trimmed().toUpper();
        return lines;
    }
    QString m_simLog;

    QString rowsPath() const { return m_dir->filePath(QStringLiteral("rows.jsonl")); }

    // The rows go to a file, so that standard error alone is read from the process: the "listening
    // on" line, the summaries.
    void startListener(const QStringList &options)
    {
        m_listenerErr.clear();
        m_listener.setProcessEnvironment(environment());
        m_listener.setReadChannel(QProcess::StandardError);
        m_listener.start(QStringLiteral(KT_SENSOR),
                         QStringList{"listen", "--port", device(PtyBus::End::Listener), "--format", "json", "--pcap",
                                     capturePath(), "--output", rowsPath()} +
                             options);
        QVERIFY2(m_listener.waitForStarted(PatienceMs), qPrintable(m_listener.errorString()));
        while (!m_listenerErr.contains(QLatin1String("listening on"))) {
            QVERIFY2(m_listener.waitForReadyRead(PatienceMs), qPrintable(m_listenerErr));
            m_listenerErr += QString::fromUtf8(m_listener.readAllStandardError());
        }
    }

    QList<QJsonObject> listenerRows() const
    {
        QFile file(rowsPath());
        QList<QJsonObject> rows;
        if (!file.open(QIODevice::ReadOnly))
            return rows;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.isEmpty())
                rows << QJsonDocument::fromJson(line).object();
        return rows;
    }

    // Waits until the listener has written count rows (or ended).
    void waitForRows(int count)
    {
        QElapsedTimer waited;
        waited.start();
        while (listenerRows().size() < count && m_listener.state() == QProcess::Running && waited.elapsed() < PatienceMs)
            QTest::qWait(50);
    }

    // Asks for the summary (SIGUSR1) and waits until it is there.
    void askSummary()
    {
        const qsizetype before = m_listenerErr.count(QLatin1String("summary:"));
        ::kill(pid_t(m_listener.processId()), SIGUSR1);
        while (m_listenerErr.count(QLatin1String("summary:")) == before && m_listener.waitForReadyRead(PatienceMs))
            m_listenerErr += QString::fromUtf8(m_listener.readAllStandardError());
    }

    // SIGTERM, as a technician's Ctrl-C; the exit status.
    int stopListener()
    {
        listenbed::stop(m_listener);
        m_listenerErr += QString::fromUtf8(m_listener.readAllStandardError());
        // Killed when it would not end: a crash exit.
        return m_listener.exitStatus() == QProcess::NormalExit ? m_listener.exitCode() : -1;
    }

    QString runMaster(const QStringList &args)
    {
        QProcess master;
        master.setProcessEnvironment(environment());
        master.start(QStringLiteral(KT_SENSOR), QStringList(args) << "--port" << device(PtyBus::End::Master) << "-v");
        if (!master.waitForFinished(PatienceMs)) {
            master.kill();
            master.waitForFinished();
        }
        return QString::fromUtf8(master.readAllStandardError());
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QProcess::ExitStatus>();
    }

    void cleanup()
    {
        listenbed::stop(m_listener);
        listenbed::stop(m_sim);
        m_simLog.clear();
        m_bus.reset();
        m_dir.reset();
    }

    // The site's master polls through the sensor's faults; the listener's rows and summary say
    // what the master and the sensor saw.
    void listening_data()
    {
        QTest::addColumn<QStringList>("sensor");
        QTest::addColumn<QStringList>("master");
        QTest::addColumn<QStringList>("listener");
        QTest::addColumn<QStringList>("outcomes"); // of the listener's rows, in order

        const QStringList values{"--reg", "0=2345", "--reg", "1=2600"};
        const QStringList threePolls{"read", "--count", "3", "--interval", "50"};
        const QStringList twoPolls{"read", "--count", "2", "--interval", "50", "--timeout", "300"};
        const QStringList ok3{"ok", "ok", "ok"};

        QTest::newRow("9600") << values << threePolls << QStringList{} << ok3;
        QTest::newRow("19200, paced like the wire")
            << values + QStringList{"--baud", "19200", "--wire"} << threePolls + QStringList{"--baud", "19200"}
            << QStringList{"--baud", "19200"} << ok3;
        QTest::newRow("answers split 3:20") << values + QStringList{"--split", "3:20"} << threePolls << QStringList{}
                                            << ok3;
        QTest::newRow("19200, answers split 2:10")
            << values + QStringList{"--baud", "19200", "--split", "2:10"} << threePolls + QStringList{"--baud", "19200"}
            << QStringList{"--baud", "19200"} << ok3;
        QTest::newRow("bad-crc") << values + QStringList{"--bad-crc"} << twoPolls << QStringList{"--timeout", "300"}
                                 << QStringList{"bad_crc", "bad_crc"};
        QTest::newRow("silent") << values + QStringList{"--drop", "1"} << twoPolls << QStringList{"--timeout", "300"}
                                << QStringList{"no_answer", "no_answer"};
        QTest::newRow("truncate 5") << values + QStringList{"--truncate", "5"} << twoPolls
                                    << QStringList{"--timeout", "300"} << QStringList{"incomplete", "incomplete"};
        QTest::newRow("stray FF 00") << values + QStringList{"--stray", "FF 00"} << twoPolls << QStringList{}
                                     << QStringList{"stray_bytes", "stray_bytes"};
        QTest::newRow("late: delay 400, timeout 200")
            << values + QStringList{"--delay-ms", "400"}
            << QStringList{"read", "--count", "2", "--interval", "500", "--timeout", "200"}
            << QStringList{"--timeout", "200"} << QStringList{"no_answer", "late", "no_answer", "late"};
        QTest::newRow("exception 02: a register the sensor lacks")
            << values << QStringList{"get", "moisture-scale", "--start", "100"} << QStringList{}
            << QStringList{"exception"};
        QTest::newRow("address through 250") << QStringList{"--address", "7"} << QStringList{"address"}
                                             << QStringList{} << QStringList{"ok"};
    }

    void listening()
    {
        QFETCH(QStringList, sensor);
        QFETCH(QStringList, master);
        QFETCH(QStringList, listener);
        QFETCH(QStringList, outcomes);

        startBus();
        startSensor(sensor);
        startListener(listener);
        const listenbed::MasterTrace trace = masterTrace(runMaster(master));
        QVERIFY2(!trace.requests.isEmpty(), "the master sent nothing");

        // Every request the master sent is answered, dropped or ignored by the sensor before the
        // listener is asked for its summary.
        QTRY_VERIFY_WITH_TIMEOUT(sensorLog(QStringLiteral("rx")).size() == trace.requests.size(), PatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(sensorLog(QStringLiteral("tx")).size() + sensorLog(QStringLiteral("drop")).size() ==
                                     trace.requests.size(),
                                 PatienceMs);
        waitForRows(int(outcomes.size()));
        askSummary();
        QCOMPARE(stopListener(), 0);
        const QList<QJsonObject> rows = listenerRows();

        // Rows: the master's requests in order with its outcomes, the sensor's answers as they went.
        QStringList rowOutcomes, requests, masterOutcomes, answers;
        for (const QJsonObject &row : rows) {
            rowOutcomes << row[QStringLiteral("outcome")].toString();
            if (row[QStringLiteral("outcome")].toString() != QLatin1String("late")) {
                requests << row[QStringLiteral("request")].toString();
                masterOutcomes << row[QStringLiteral("outcome")].toString();
            }
            if (!row[QStringLiteral("answer")].toString().isEmpty())
                answers << row[QStringLiteral("answer")].toString();
        }
        QCOMPARE(rowOutcomes, outcomes);
        QCOMPARE(requests, trace.requests);
        QCOMPARE(masterOutcomes, trace.outcomes);
        QCOMPARE(answers, sensorLog(QStringLiteral("tx")));

        // The summary: requests by address from the master, whole answers by address from the
        // sensor, outcomes from the rows, the last values the sensor holds.
        std::map<int, Summary> expected;
        const auto expect = [&expected](int address) -> Summary & {
            if (!expected.count(address))
                expected[address] = Summary{0, 0, {}, {}, {}, {}};
            return expected[address];
        };
        for (const QString &request : trace.requests)
            ++expect(quint8(bytesOf(request)[0])).requests;
        for (const QString &tx : sensorLog(QStringLiteral("tx")))
            if (const auto answer = wholeFrameAtEnd(bytesOf(tx)))
                ++expect(quint8((*answer)[0])).answers;
        for (const QJsonObject &row : rows)
            ++expect(row[QStringLiteral("address")].toInt()).outcomes[row[QStringLiteral("outcome")].toString()];
        const std::map<int, Summary> summary = summaries(m_listenerErr);
        QCOMPARE(summary.size(), expected.size());
        for (const auto &[address, counts] : expected) {
            QVERIFY2(summary.count(address), qPrintable(QStringLiteral("no summary of address %1").arg(address)));
            const Summary &said = summary.at(address);
            QCOMPARE(said.requests, counts.requests);
            QCOMPARE(said.answers, counts.answers);
            QCOMPARE(said.outcomes, counts.outcomes);
        }
        if (rowOutcomes.contains(QLatin1String("ok")) && sensor.contains(QLatin1String("0=2345"))) {
            QCOMPARE(summary.at(1).moisture, QStringLiteral("23.45"));
            QCOMPARE(summary.at(1).temperature, QStringLiteral("26.00"));
        }
        // SIGUSR1 wrote the summary once before the end did.
        QCOMPARE(m_listenerErr.count(QStringLiteral("summary: address %1:").arg(summary.begin()->first)), 2);

        QCOMPARE(m_bus->writtenBy(PtyBus::End::Listener), QByteArray());
    }

    // Another master than ours: mbpoll (libmodbus) polls or writes once; the listener's rows are
    // the requests the sensor received and the answers it sent, judged from what the sensor sent.
    void otherMaster_data()
    {
        QTest::addColumn<QStringList>("sensor");
        QTest::addColumn<QStringList>("mbpoll"); // @port: the master's end of the bus
        QTest::addColumn<int>("baud");

        const QStringList holding{"-m", "rtu", "-P", "none", "-a", "1", "-t", "4", "-1"};
        QTest::newRow("two registers from 0 at 9600")
            << QStringList{} << holding + QStringList{"-b", "9600", "-r", "1", "-c", "2", "@port"} << 9600;
        QTest::newRow("three registers from 0 at 19200, paced like the wire")
            << QStringList{"--baud", "19200", "--wire"}
            << holding + QStringList{"-b", "19200", "-r", "1", "-c", "3", "@port"} << 19200;
        QTest::newRow("a register the sensor lacks")
            << QStringList{} << holding + QStringList{"-b", "9600", "-r", "101", "-c", "1", "@port"} << 9600;
        QTest::newRow("a write of register 0x0A00")
            << QStringList{} << holding + QStringList{"-b", "9600", "-r", "2561", "@port", "12345"} << 9600;
    }

    void otherMaster()
    {
        QFETCH(QStringList, sensor);
        QFETCH(QStringList, mbpoll);
        QFETCH(int, baud);
        const QString program = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
        if (program.isEmpty())
            SKIP_OR_FAIL_UNDER_CI("mbpoll is not installed");

        startBus();
        startSensor(sensor);
        startListener({"--baud", QString::number(baud)});
        QProcess master;
        master.start(program, mbpoll.replaceInStrings(QStringLiteral("@port"), device(PtyBus::End::Master)));
        QVERIFY(master.waitForFinished(PatienceMs));
        QTRY_VERIFY_WITH_TIMEOUT(!sensorLog(QStringLiteral("rx")).isEmpty(), PatienceMs);
        const QStringList requests = sensorLog(QStringLiteral("rx"));
        QTRY_COMPARE_WITH_TIMEOUT(sensorLog(QStringLiteral("tx")).size(), requests.size(), PatienceMs);
        const QStringList answers = sensorLog(QStringLiteral("tx"));
        waitForRows(int(requests.size()));
        QCOMPARE(stopListener(), 0);

        QStringList rowRequests, rowAnswers, rowOutcomes, expectedOutcomes;
        for (const QJsonObject &row : listenerRows()) {
            rowRequests << row[QStringLiteral("request")].toString();
            rowAnswers << row[QStringLiteral("answer")].toString();
            rowOutcomes << row[QStringLiteral("outcome")].toString();
        }
        for (const QString &answer : answers)
            expectedOutcomes << ((quint8(bytesOf(answer)[1]) & 0x80) ? QStringLiteral("exception") : QStringLiteral("ok"));
        QCOMPARE(rowRequests, requests);
        QCOMPARE(rowAnswers, answers);
        QCOMPARE(rowOutcomes, expectedOutcomes);
        QCOMPARE(m_bus->writtenBy(PtyBus::End::Listener), QByteArray());
    }

    // The capture holds every frame on the wires with its time, and tshark decodes each as Modbus
    // RTU once the user link type is mapped as README says.
    void capture_data()
    {
        QTest::addColumn<QStringList>("sensor");
        QTest::addColumn<int>("baud");
        QTest::newRow("9600") << QStringList{} << 9600;
        QTest::newRow("19200, paced like the wire") << QStringList{"--baud", "19200", "--wire"} << 19200;
        QTest::newRow("answers split 3:20") << QStringList{"--split", "3:20"} << 9600;
    }

    void capture()
    {
        QFETCH(QStringList, sensor);
        QFETCH(int, baud);
        const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
        if (tshark.isEmpty())
            SKIP_OR_FAIL_UNDER_CI("tshark is not installed");

        startBus();
        startSensor(sensor);
        const QString rate = QString::number(baud);
        startListener({"--baud", rate});
        const listenbed::MasterTrace trace =
            masterTrace(runMaster({"read", "--count", "3", "--interval", "50", "--baud", rate}));
        QTRY_VERIFY_WITH_TIMEOUT(sensorLog(QStringLiteral("tx")).size() == trace.requests.size(), PatienceMs);
        waitForRows(int(trace.requests.size()));
        QCOMPARE(stopListener(), 0);

        // The wire in order: each request, then the sensor's answer to it.
        QStringList wire;
        const QStringList answers = sensorLog(QStringLiteral("tx"));
        for (qsizetype index = 0; index < trace.requests.size(); ++index) {
            for (const QByteArray &frame : {bytesOf(trace.requests[index]), bytesOf(answers.value(index))})
                wire << QStringLiteral("%1 %2 0x%3 %4")
                            .arg(quint8(frame[0]))
                            .arg(quint8(frame[1]))
                            .arg(QString::fromLatin1(frame.right(2).toHex()))
                            .arg(frame.size());
        }

        QProcess reader;
        reader.start(tshark, {"-r", capturePath(), "-o",
                              QStringLiteral("uat:user_dlts:\"User 0 (DLT=147)\",\"mbrtu\",\"0\",\"\",\"0\",\"\""),
                              "-T", "fields", "-E", "separator=/s", "-e", "mbrtu.unit_id", "-e", "modbus.func_code",
                              "-e", "mbrtu.crc16", "-e", "frame.len"});
        QVERIFY(reader.waitForFinished(PatienceMs));
        QCOMPARE(reader.exitCode(), 0);
        // Unit, function, the CRC as Wireshark shows it (the two bytes in their order) and the length.
        const QStringList decoded =
            QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(decoded, wire);
    }

    // Whatever reaches the listener, it puts nothing on the wires: it holds its port read-only.
    void neverWrites_data()
    {
        QTest::addColumn<QByteArray>("fromMaster");
        QTest::addColumn<QByteArray>("fromSensor");
        QByteArray everyByte;
        for (int value = 0; value < 256; ++value)
            everyByte.append(char(value));
        const QByteArray poll = withReferenceCrc(QByteArray::fromHex("010300000002"));
        QTest::newRow("every byte value") << everyByte << everyByte;
        QTest::newRow("010300000002c40b, answered") << poll << withReferenceCrc(QByteArray::fromHex("01030409290A28"));
        QTest::newRow("requests to the listener's own rate, back to back") << poll.repeated(64) << QByteArray();
        QTest::newRow("XON XOFF and line ends") << QByteArray("\x11\x13\r\n\x03\x1a", 6) << QByteArray("\x04\x7f", 2);
    }

    void neverWrites()
    {
        QFETCH(QByteArray, fromMaster);
        QFETCH(QByteArray, fromSensor);

        startBus();
        startListener({});
        for (const auto &[end, bytes] : {std::pair{PtyBus::End::Master, fromMaster}, std::pair{PtyBus::End::Sensor, fromSensor}}) {
            // Not as a controlling terminal: the test must not get the pty's hangup when the bus goes.
            const int port = ::open(device(end).toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            QVERIFY(port >= 0);
            const ssize_t written = ::write(port, bytes.constData(), size_t(bytes.size()));
            ::close(port);
            QCOMPARE(qsizetype(written), bytes.size());
        }
        // The port the listener holds is open for reading alone.
        const QString fds = QStringLiteral("/proc/%1/fd").arg(m_listener.processId());
        int portsHeld = 0;
        for (const QFileInfo &fd : QDir(fds).entryInfoList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
            if (fd.symLinkTarget() != device(PtyBus::End::Listener))
                continue;
            ++portsHeld;
            QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(m_listener.processId()).arg(fd.fileName()));
            QVERIFY(info.open(QIODevice::ReadOnly));
            const QString flags = QString::fromLatin1(info.readAll()).section(QStringLiteral("flags:"), 1).section(u'\n', 0, 0);
            QCOMPARE(flags.trimmed().toInt(nullptr, 8) & 3, 0); // O_RDONLY
        }
        QCOMPARE(portsHeld, 1);
        askSummary();
        QVERIFY(m_listenerErr.contains(QLatin1String("summary:")));
        QCOMPARE(stopListener(), 0);
        QCOMPARE(m_bus->writtenBy(PtyBus::End::Listener), QByteArray());
    }

    // What keeps the listener from starting is said, with the status scripts branch on.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args"); // @listener: the listener's end of the bus
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // a pattern for standard error

        QTest::newRow("no such port") << QStringList{"listen", "--port", "/nonexistent/ttyUSB9"} << 3
                                      << QStringLiteral("cannot open /nonexistent/ttyUSB9: not found");
        QTest::newRow("a capture where no file can be made")
            << QStringList{"listen", "--port", "@listener", "--pcap", "/nonexistent/bus.pcap"} << 2
            << QStringLiteral("--pcap: cannot open /nonexistent/bus.pcap");
        QTest::newRow("rows where no file can be made")
            << QStringList{"listen", "--port", "@listener", "--output", "/nonexistent/rows.csv"} << 2
            << QStringLiteral("--output: cannot open /nonexistent/rows.csv");
        QTest::newRow("--pcap is the listener's") << QStringList{"read", "--port", "@listener", "--pcap", "x.pcap"}
                                                  << 2 << QStringLiteral("--pcap does not apply to 'read'");
    }

    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);

        startBus();
        args.replaceInStrings(QStringLiteral("@listener"), device(PtyBus::End::Listener));
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(KT_SENSOR), args);
        QVERIFY(process.waitForFinished(PatienceMs));
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(errors.contains(QRegularExpression(message)), qPrintable(errors));
        QCOMPARE(process.exitCode(), status);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        QCOMPARE(m_bus->writtenBy(PtyBus::End::Listener), QByteArray());
    }

    // The adapter pulled out while listening: said, the summary written, status 3.
    void portGoesAway_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("text") << QStringLiteral("text");
        QTest::newRow("csv") << QStringLiteral("csv");
    }

    void portGoesAway()
    {
        QFETCH(QString, format);
        startBus();
        startListener({"--format", format});
        const QString port = device(PtyBus::End::Listener);
        m_bus.reset(); // every pty of the bus hangs up
        QVERIFY(m_listener.waitForFinished(PatienceMs));
        m_listenerErr += QString::fromUtf8(m_listener.readAllStandardError());
        QCOMPARE(m_listener.exitCode(), 3);
        QVERIFY2(m_listenerErr.contains(port + QStringLiteral(" went away")), qPrintable(m_listenerErr));
        QVERIFY2(m_listenerErr.contains(QLatin1String("summary: nothing heard")), qPrintable(m_listenerErr));
    }
};

QTEST_GUILESS_MAIN(TestE2EListen)
#include "tst_e2e_listen.moc"
