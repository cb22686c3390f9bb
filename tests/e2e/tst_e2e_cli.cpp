// kt-sensor end to end: the program run as a user runs it, against the simulated sensor on a socat
// pty pair. Frames are the sensor documentation's own; exit statuses, standard output and standard
// error are what scripts see.
#include "ktrun.h"
#include "simbench.h"
#include "skiporfail.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

using ktrun::Run;

// A row's time: local time with milliseconds and its UTC offset.
const QString Time = QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)");

} // namespace

// The slots come in pairs: a _data function supplies rows, and its partner starts a fresh
// simulator, runs the program once and compares exit status, output and the simulator's log. The
// log is the independent witness of what went over the line, so a right output reached through
// wrong requests still fails.
class TestE2ECli : public QObject
{
    Q_OBJECT

private:
    // Made by startSensor and dropped after each test, so a log holds only the requests of the
    // current row. It stays null in help, which talks to no sensor.
    std::unique_ptr<SimBench> m_bench;
    // The program's home directory for one test, holding comm.set and ports/. A new one per row
    // keeps a port map or comm.set written by one test from steering the next.
    std::unique_ptr<QTemporaryDir> m_home;

    // "@client" among the options stands for the tool's end of the line (the simulator's --peer).
    void startSensor(QStringList options)
    {
        // Must run before kt(), received() or environment() is used, because all of these
        // dereference the two members set here.
        m_bench = std::make_unique<SimBench>();
        m_home = std::make_unique<QTemporaryDir>();
        QString error;
        QVERIFY2(m_bench->startLine(&error), qPrintable(error));
        // The placeholder is replaced only once the line is up, since the device name is taken
        // from the running bench. The list is a by-value copy, so the caller's row data keeps its
        // placeholder.
        options.replaceInStrings(QStringLiteral("@client"), m_bench->clientDevice());
        QVERIFY2(m_bench->startSimulator(QStringLiteral(KT_SENSOR_SIM), options, &error), qPrintable(error));
    }

    // Needs m_home to be set. Every QProcess or run that should stay away from the user's own
    // settings gets its environment from here.
    QProcessEnvironment environment() const { return ktrun::environment(m_home->path()); }

    // Runs kt-sensor with the client end of the line as --port unless the arguments name another.
    // "@held" is that end held open by this process meanwhile, as another program would hold it.
    Run kt(QStringList args)
    {
        // Declared at function scope so that the port stays open until ktrun::run has returned;
        // the destructor then closes it.
        QSerialPort holder;
        // This has to look at the arguments before the loop below replaces "@held" with the device
        // name. It matches a whole argument, not a part of one.
        if (args.contains(QLatin1String("@held"))) {
            holder.setPortName(m_bench->clientDevice());
            if (!holder.open(QIODevice::ReadWrite)) {
                // The program is not started in this case. The reason travels in err, which the
                // tests print when the exit status is not the expected one.
                Run notHeld;
                notHeld.err = QStringLiteral("the test could not hold the port: ") + holder.errorString();
                return notHeld;
            }
        }
        // Both placeholders end up as the same device. What sets "@held" apart is only that the
        // holder above already has it open.
        for (QString &arg : args)
            arg.replace(QLatin1String("@client"), m_bench->clientDevice())
                .replace(QLatin1String("@held"), m_bench->clientDevice());
        return ktrun::run(QStringLiteral(KT_SENSOR), args, environment());
    }

    // The requests the sensor received, once it has logged as many as expected.
    QStringList received(int atLeast)
    {
        // The result of the wait is not checked: after 5 seconds without enough lines the shorter
        // list is returned, and the caller's comparison then shows which requests are absent.
        m_bench->waitForLogLines({QStringLiteral("rx")}, atLeast, 5000);
        return m_bench->simulatorLog(QStringLiteral("rx"));
    }

private slots:
    void initTestCase()
    {
        // A skip raised in initTestCase skips all the test functions, including those that would
        // not need the line.
        if (SimBench::socatPath().isEmpty())
            QSKIP("socat is not installed");
    }

    void cleanup()
    {
        // Runs after each data row, also after one that failed, so the next row starts with
        // neither an old bench nor an old home.
        m_bench.reset();
        m_home.reset();
    }

    void happyPath_data()
    {
        QTest::addColumn<QStringList>("sim");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("output"); // a pattern for the whole of standard output
        // The requests in the order the sensor logged them. An empty list means that the log is
        // not looked at.
        QTest::addColumn<QStringList>("sent");

        // Registers hold hundredths: 2345 in register 0 is read as 23.45 % and 2600 in register 1
        // as 26.00 °C.
        const QStringList measured{"--reg", "0=2345", "--reg", "1=2600"};
        const QStringList two{"--address", "2"};
        // Address 01, function 03 (read), first register 0000, count 0002, then the checksum. One
        // request fetches moisture and temperature together, so both values in a row belong to the
        // same moment.
        const QString poll = QStringLiteral("01 03 00 00 00 02 C4 0B");

        QTest::newRow("read") << measured << QStringList{"read", "--port", "@client"}
                              << QStringLiteral("moisture 23\\.45 %  temperature 26\\.00 °C\\n") << QStringList{poll};
        // The temperature register is signed: 65436 - 65536 = -100, which is -1.00 °C. The 5 in
        // register 0 checks that the leading zero is kept, as 0.05. With --count 2 the header must
        // appear once and the row twice, which the {2} in the pattern demands.
        QTest::newRow("read csv, negative temperature")
            << QStringList{"--reg", "0=5", "--reg", "1=65436"}
            << QStringList{"read", "--port", "@client", "--format", "csv", "--count", "2", "--interval", "0"}
            << QStringLiteral("time,address,moisture_percent,temperature_c\\n(%1,1,0\\.05,-1\\.00\\n){2}").arg(Time)
            << QStringList{poll, poll};
        // The pattern asks for 26.00 and not 26 or 26.0, so the two decimals are part of the
        // format that scripts can rely on.
        QTest::newRow("read json")
            << measured << QStringList{"read", "--port", "@client", "--format", "json"}
            << QStringLiteral("\\{\"time\":\"%1\",\"address\":1,\"moisture_percent\":23\\.45,\"temperature_c\":26\\.00\\}\\n")
                   .arg(Time)
            << QStringList{poll};
        // The request goes to FA, which is 250, and the sensor at 7 answers it. That is how the
        // command learns an address it was not told.
        QTest::newRow("address") << QStringList{"--address", "7"} << QStringList{"address", "--port", "@client"}
                                 << QStringLiteral("7\\n") << QStringList{"FA 03 00 00 00 01 91 81"};
        // Function 06 writes the value 0002 to register 0B00 at the old address 1. The check that
        // follows is sent to address 02, so it succeeds only if the sensor has really moved.
        QTest::newRow("set-address") << QStringList{} << QStringList{"set-address", "2", "--port", "@client"}
                                     << QStringLiteral("address 1 -> 2, verified\\n")
                                     << QStringList{"01 06 0B 00 00 02 0A 2F", "02 03 00 00 00 01 84 39"};
        // The simulator is put at address 2 and the command told so, which shows that --address
        // reaches the frame. This parameter has four decimals: 12345 / 10000 = 1.2345.
        QTest::newRow("get moisture-scale")
            << two + QStringList{"--reg", "2=12345"} << QStringList{"get", "moisture-scale", "--address", "2", "--port", "@client"}
            << QStringLiteral("moisture-scale 1\\.2345\\n") << QStringList{"02 03 00 02 00 01 25 F9"};
        // Register 12 is 0C in the request. This parameter is not scaled, so value and
        // register_value are the same number.
        QTest::newRow("get range json")
            << two + QStringList{"--reg", "12=2"}
            << QStringList{"get", "range", "--address", "2", "--port", "@client", "--format", "json"}
            << QStringLiteral("\\{\"time\":\"%1\",\"address\":2,\"parameter\":\"range\",\"value\":2,\"register_value\":2\\}\\n")
                   .arg(Time)
            << QStringList{"02 03 00 0C 00 01 44 3A"};
        // Two decimals here: 12324 / 100 = 123.24.
        QTest::newRow("get resistance") << two + QStringList{"--reg", "8=12324"}
                                        << QStringList{"get", "resistance", "--address", "2", "--port", "@client"}
                                        << QStringLiteral("resistance 123\\.24\\n") << QStringList{"02 03 00 08 00 01 05 FB"};
        // The csv row carries the scaled value and the raw register side by side: 500 / 100 =
        // 5.00, then 500.
        QTest::newRow("get voltage csv")
            << two + QStringList{"--reg", "9=500"}
            << QStringList{"get", "voltage", "--address", "2", "--port", "@client", "--format", "csv"}
            << QStringLiteral("time,address,parameter,value,register_value\\n%1,2,voltage,5\\.00,500\\n").arg(Time)
            << QStringList{"02 03 00 09 00 01 54 3B"};
        // The -1 is a value although it looks like an option, and the parser must take it as one.
        // It goes out in two's complement as FF FF, and the output reports the register content,
        // 65535, rather than the number typed.
        QTest::newRow("set moisture-offset -1")
            << two << QStringList{"set", "moisture-offset", "-1", "--address", "2", "--port", "@client"}
            << QStringLiteral("moisture-offset 65535 written\\n") << QStringList{"02 06 0A 02 FF FF 2A 51"};
        // The option stands between the command and its two operands, so this row also checks that
        // their order is free. 1.0000 x 10000 = 10000, which is 2710 in the frame.
        QTest::newRow("set moisture-scale 1.0000")
            << two << QStringList{"set", "--address", "2", "moisture-scale", "1.0000", "--port", "@client"}
            << QStringLiteral("moisture-scale 1\\.0000 written\\n") << QStringList{"02 06 0A 00 27 10 90 1D"};
        // Without --write the command is pure arithmetic and needs no port. The empty last column
        // leaves the log unchecked.
        QTest::newRow("calibrate") << QStringList{}
                                   << QStringList{"calibrate", "--rl", "100", "--rb", "100.3", "--rh", "123.24", "--ra", "123.5"}
                                   << QStringLiteral("LA=10017 OF=4969\\n") << QStringList{};
        // With --rb equal to --rl and --ra equal to --rh the results are the round values 10000
        // and 5000, sent as 2710 to register 0A08 and 1388 to 0A0A. Only these two writes are
        // listed; the requests that read the values back come after them and fall outside the
        // compared part.
        QTest::newRow("calibrate --write")
            << two
            << QStringList{"calibrate", "--rl", "100", "--rb", "100", "--rh", "123.24", "--ra", "123.24", "--write",
                           "--address", "2", "--port", "@client"}
            << QStringLiteral("LA=10000 OF=5000 written and read back\\n")
            << QStringList{"02 06 0A 08 27 10 11 DF", "02 06 0A 0A 13 88 A7 75"};
        // One request to 250 per rate. Started without --baud, the simulator answers at both
        // rates, so the same sensor is reported twice.
        QTest::newRow("scan") << QStringList{"--address", "9"}
                              << QStringList{"scan", "--bauds", "9600,19200", "--timeout", "300", "--port", "@client"}
                              << QStringLiteral("9600 baud: sensor at address 9\\n19200 baud: sensor at address 9\\n")
                              << QStringList{"FA 03 00 00 00 01 91 81", "FA 03 00 00 00 01 91 81"};
        // Step 1 is the request through 250 and step 2 the sweep over 1 to 3, so sensor 2 gets a
        // row from each. Addresses 1 and 3 are asked, as the four requests show, but their silence
        // adds no row.
        QTest::newRow("scan with sweep csv")
            << QStringList{"--address", "2"}
            << QStringList{"scan", "--bauds", "9600", "--addresses", "1-3", "--timeout", "300", "--port", "@client",
                           "--format", "csv"}
            << QStringLiteral("time,step,baud,address,result\\n%1,1,9600,2,sensor\\n%1,2,9600,2,sensor\\n").arg(Time)
            << QStringList{"FA 03 00 00 00 01 91 81", "01 03 00 00 00 01 84 0A", "02 03 00 00 00 01 84 39",
                           "03 03 00 00 00 01 85 E8"};
    }
    void happyPath()
    {
        QFETCH(QStringList, sim);
        QFETCH(QStringList, args);
        QFETCH(QString, output);
        QFETCH(QStringList, sent);
        startSensor(sim);

        const Run run = kt(args);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The anchors make the pattern cover the output from its start to its end, so an extra
        // line or a stray message on standard output fails the row.
        QVERIFY2(QRegularExpression(QLatin1Char('^') + output + QLatin1Char('$')).match(run.out).hasMatch(),
                 qPrintable(run.out));
        // Matches the rows that pass json as an argument of its own. Each line has to parse as an
        // object by itself, which lets a script read the output line by line.
        if (args.contains(QLatin1String("json"))) {
            for (const QString &line : run.out.split(u'\n', Qt::SkipEmptyParts))
                QVERIFY2(QJsonDocument::fromJson(line.toUtf8()).isObject(), qPrintable(line));
        }
        // Only as many requests as are listed get compared, from the front, so a row may leave out
        // later ones such as the read-back after calibrate --write.
        if (!sent.isEmpty())
            QCOMPARE(received(int(sent.size())).mid(0, sent.size()), sent);
    }

    // The port as the window names it: COMn through ports/comN, or comm.set's port and rate.
    void portLikeTheWindow()
    {
        startSensor({});
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("ports")));
        // The link is named in lower case while the command line says COM3. No comm.set exists
        // yet, so the first run can reach the sensor only through this link.
        QVERIFY(QFile::link(m_bench->clientDevice(), m_home->filePath(QStringLiteral("ports/com3"))));
        Run run = kt({QStringLiteral("address"), QStringLiteral("--port"), QStringLiteral("COM3")});
        QCOMPARE(run.out, QStringLiteral("1\n"));

        QFile commSet(m_home->filePath(QStringLiteral("comm.set")));
        QVERIFY(commSet.open(QIODevice::WriteOnly));
        // Port number and rate: 3 leads to COM3, and from there through the same link to the
        // device. The line ends in CR LF, which the reader must accept.
        commSet.write("3,19200\r\n");
        commSet.close();
        // No --port this time, so the port has to come from comm.set. With -v on, standard output
        // must still be the bare address, so the trace cannot be mixed into what a script reads.
        run = kt({QStringLiteral("address"), QStringLiteral("-v")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("1\n"));
    }

    // A port name that cannot be opened from the map is a usage error with the reason, and nothing
    // is sent: not the default /dev/ttyS<N-1> in its place. A device after blank lines is found.
    void portMapFaults_data()
    {
        QTest::addColumn<QByteArray>("entry"); // ports/com3: "@loop" a link back to itself, else its bytes
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // the whole of standard error's first line, %1 the home

        const QStringList address{"address", "--port"};
        // An empty entry means that no ports/com3 is made. The number itself is refused, before
        // any map entry matters.
        QTest::newRow("COM0") << QByteArray() << address + QStringList{"COM0"} << 2
                              << "kt-sensor: --port: COM0 is out of range; give COM1 to COM16";
        // Given in lower case and reported as COM17, so the name is matched without regard to
        // case.
        QTest::newRow("COM17") << QByteArray() << address + QStringList{"com17"} << 2
                               << "kt-sensor: --port: COM17 is out of range; give COM1 to COM16";
        QTest::newRow("COM3 a symbolic link loop")
            << QByteArray("@loop") << address + QStringList{"COM3"} << 2
            << "kt-sensor: --port: COM3: %1/ports/com3 is a symbolic link loop";
        QTest::newRow("COM3 a file of blank lines")
            << QByteArray("\n\n\n") << address + QStringList{"COM3"} << 2
            << "kt-sensor: --port: COM3: %1/ports/com3 names no device or address: its first lines are blank";
        // There is no --port here, so the message has to blame comm.set as the place where COM3
        // was named, as well as the link that is broken.
        QTest::newRow("comm.set's COM3 a symbolic link loop")
            << QByteArray("@loop") << QStringList{"address"} << 2
            << "kt-sensor: %1/comm.set names COM3: %1/ports/com3 is a symbolic link loop";
        // The second line holds only spaces and counts as blank too. The device on the third line
        // is used, so the run succeeds and the message column is not looked at.
        QTest::newRow("COM3 the device after blank lines")
            << QByteArray("\n  \n@client\n") << address + QStringList{"COM3"} << 0 << "";
    }
    void portMapFaults()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        startSensor({});
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("ports")));
        const QString com3 = m_home->filePath(QStringLiteral("ports/com3"));
        if (entry == "@loop") {
            // A link whose target is its own path cannot be resolved: the system gives up on
            // opening it with a loop error.
            QVERIFY(QFile::link(com3, com3));
        } else if (!entry.isEmpty()) {
            QFile file(com3);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The placeholder becomes the real device name; entries of blank lines pass unchanged.
            // The file is closed, and so flushed, on leaving this block, before the program reads
            // it.
            file.write(entry.replace("@client", m_bench->clientDevice().toLocal8Bit()));
        }
        QFile commSet(m_home->filePath(QStringLiteral("comm.set")));
        QVERIFY(commSet.open(QIODevice::WriteOnly));
        // Written for every row, though only the row without --port depends on it. In the others
        // it is a valid setting that must not be used in place of the faulty port on the command
        // line.
        commSet.write("3,9600\r\n");
        commSet.close();

        const Run run = kt(args);
        QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.err)));
        if (exitCode == 0) {
            QCOMPARE(run.out, QStringLiteral("1\n"));
            return;
        }
        // Only the first line is compared, but in full. %1 may occur twice in a message, and both
        // places get the home directory.
        QCOMPARE(run.err.section(u'\n', 0, 0), QString(message).replace(QStringLiteral("%1"), m_home->path()));
        QVERIFY(run.out.isEmpty());
        // An unwanted request would reach the log a little later than the program's exit, so an
        // immediate look could miss it.
        QTest::qWait(200);
        QCOMPARE(m_bench->simulatorLog(QStringLiteral("rx")), QStringList());
    }

    // An installed kt-sensor, run by root who could write its program directory, finds comm.set and
    // the port map where an installed window keeps them: $XDG_CONFIG_HOME/kt-sensor-tool.
    void installedCopyReadsTheWindowsHome()
    {
        // The copy has to sit outside the build tree to behave as installed. Creating this
        // directory needs write access to /opt, which is why an ordinary user's run ends at the
        // next check.
        QTemporaryDir installed(QStringLiteral("/opt/kt-sensor-test-XXXXXX"));
        if (!installed.isValid())
            SKIP_OR_FAIL_UNDER_CI("cannot put a copy of kt-sensor under /opt");
        const QString program = installed.filePath(QStringLiteral("kt-sensor"));
        QVERIFY(QFile::copy(QStringLiteral(KT_SENSOR), program));
        // The copy has to be executable, so it gets the same permissions as the program it was
        // made from.
        QVERIFY(QFile::setPermissions(program, QFile::permissions(QStringLiteral(KT_SENSOR))));
        startSensor({"--reg", "0=2345", "--reg", "1=2600"});

        QTemporaryDir config;
        QVERIFY(config.isValid());
        const QDir home(config.filePath(QStringLiteral("kt-sensor-tool")));
        QVERIFY(home.mkpath(QStringLiteral("ports")));
        QVERIFY(QFile::link(m_bench->clientDevice(), home.filePath(QStringLiteral("ports/com1"))));
        QFile commSet(home.filePath(QStringLiteral("comm.set")));
        QVERIFY(commSet.open(QIODevice::WriteOnly));
        QCOMPARE(commSet.write("1,9600\r\n"), 8);
        commSet.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With this variable set the program would be told its home directly. Taking it out forces
        // the search that the test is about, and XDG_CONFIG_HOME points that search at the
        // temporary directory.
        env.remove(QStringLiteral("KT_SENSOR_TOOL_HOME"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        // Calls ktrun::run itself, since kt() would start the built program with the test's usual
        // environment.
        const Run read = ktrun::run(program, {QStringLiteral("read")}, env);
        QVERIFY2(read.exitCode == 0, qPrintable(read.err));
        QCOMPARE(read.out, QStringLiteral("moisture 23.45 %  temperature 26.00 °C\n"));
        QCOMPARE(received(1), QStringList{QStringLiteral("01 03 00 00 00 02 C4 0B")});
        // The run must leave nothing beside the program, even though this user could write there.
        QCOMPARE(QDir(installed.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("kt-sensor")});
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("sim");
        QTest::addColumn<QStringList>("args");
        // 1 means that the sensor or the line failed, 2 that the command line was wrong, and 3
        // that the port could not be opened. Scripts tell these cases apart by the number.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // a piece of standard error
        QTest::addColumn<int>("sentCount");   // requests the sensor must have seen; -1 when not checked

        // The short timeout keeps rows with a silent sensor quick. Rows append further options to
        // this list.
        const QStringList read{"read", "--port", "@client", "--timeout", "300"};
        QTest::newRow("silent sensor") << QStringList{"--drop", "1"} << read << 1
                                       << QStringLiteral("poll: no answer from address 1 at 9600 baud within 300 ms; "
                                                         "check the A/B wiring")
                                       << 1;
        // --retries counts the extra attempts: 1 + 2 = 3 requests before the poll is given up.
        QTest::newRow("silent sensor, retried") << QStringList{"--drop", "1"} << read + QStringList{"--retries", "2"} << 1
                                                << QStringLiteral("no answer") << 3;
        // Requests 2 and 4 get no answer. Poll 1 uses request 1, poll 2 uses 2 and 3, and poll 3
        // uses 4 and 5, which makes five requests and no failed poll.
        QTest::newRow("every second answer dropped, retries fill in")
            << QStringList{"--drop", "2"} << read + QStringList{"--retries", "1", "--count", "3", "--interval", "0"} << 0
            << QString() << 5;
        QTest::newRow("wrong CRC") << QStringList{"--bad-crc"} << read << 1 << QStringLiteral("poll: CRC error") << 1;
        QTest::newRow("truncated answer") << QStringList{"--truncate", "5"} << read << 1
                                          << QStringLiteral("poll: incomplete answer") << 1;
        QTest::newRow("exception")
            << QStringList{} << QStringList{"get", "slope", "--start", "240", "--port", "@client"} << 1
            << QStringLiteral("read of slope: exception 02 (illegal data address) from address 1") << 1;
        // The answer comes after 400 ms, when the 100 ms timeout has passed and the next poll is
        // still to come. It must be shown as late and not be taken for the answer to the second
        // poll, so both polls fail. Its data are 0929 = 2345 and 0A28 = 2600.
        QTest::newRow("late answer, -v")
            << QStringList{"--delay-ms", "400"}
            << QStringList{"read", "--port", "@client", "--timeout", "100", "--count", "2", "--interval", "600", "-v"} << 1
            << QStringLiteral("rx 01 03 04 09 29 0A 28 2E D9 [late answer]") << 2;
        // The first request, the write, is answered and the second, the check at address 5, is
        // dropped. The command must not report success on the strength of the write alone.
        QTest::newRow("set-address not verified")
            << QStringList{"--drop", "2"} << QStringList{"set-address", "5", "--port", "@client", "--timeout", "300"} << 1
            << QStringLiteral("verification at the new address 5: no answer from address 5") << 2;
        QTest::newRow("port that does not exist")
            << QStringList{} << QStringList{"read", "--port", "/dev/kt-sensor-no-such-port"} << 3
            << QStringLiteral("cannot open /dev/kt-sensor-no-such-port: not found") << 0;
        // The port exists but is open in this process, so the message has to say busy instead of
        // not found.
        QTest::newRow("port another program holds")
            << QStringList{} << QStringList{"read", "--port", "@held"} << 3
            << QStringLiteral("busy: another program has it open") << 0;
        QTest::newRow("value out of range") << QStringList{} << QStringList{"set", "moisture-scale", "7", "--port", "@client"} << 2
                                            << QStringLiteral("moisture-scale: '7' is not valid; give a number from -65535 to 65535")
                                            << 0;
        // A decimal comma is refused rather than read as 1 or 15, and nothing is written to the
        // sensor.
        QTest::newRow("value not a number") << QStringList{} << QStringList{"set", "slope", "1,5", "--port", "@client"} << 2
                                            << QStringLiteral("slope: '1,5' is not valid") << 0;
        QTest::newRow("read-only parameter") << QStringList{} << QStringList{"set", "voltage", "1", "--port", "@client"} << 2
                                             << QStringLiteral("voltage is read-only") << 0;
        QTest::newRow("new address beyond 35") << QStringList{} << QStringList{"set-address", "36", "--port", "@client"} << 2
                                               << QStringLiteral("NEW: '36' is not valid; give a whole number from 1 to 35")
                                               << 0;
        // The list already holds --timeout 300. The later value is the one judged, so the message
        // names 5.
        QTest::newRow("timeout below its range") << QStringList{} << read + QStringList{"--timeout", "5"} << 2
                                                 << QStringLiteral("--timeout: '5' is not valid; give a whole number from 20 to 60000")
                                                 << 0;
        QTest::newRow("option of another command") << QStringList{} << QStringList{"address", "--count", "3", "--port", "@client"}
                                                   << 2 << QStringLiteral("--count does not apply to 'address'") << 0;
        QTest::newRow("unknown format") << QStringList{} << read + QStringList{"--format", "xml"} << 2
                                        << QStringLiteral("--format: 'xml' is not valid; give text, csv or json") << 0;
        // Both values are 0, so their difference is 0 and cannot be divided by. The command says
        // which options are at fault instead of printing a result.
        QTest::newRow("calibration divisor") << QStringList{}
                                             << QStringList{"calibrate", "--rl", "100", "--rb", "0", "--rh", "123.24", "--ra", "0"}
                                             << 2 << QStringLiteral("--ra must be greater than --rb") << 0;
    }
    void failures()
    {
        QFETCH(QStringList, sim);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(int, sentCount);
        startSensor(sim);

        const Run run = kt(args);
        QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.err)));
        // A failed run prints nothing on standard output, so a script that reads only that stream
        // cannot mistake an error for data.
        if (exitCode != 0)
            QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        if (!message.isEmpty())
            QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // Zero needs its own branch: waiting for at least 0 lines would prove nothing about a
        // request that is still on its way.
        if (sentCount == 0) {
            // Give a request that should not have gone out the time to show up in the log.
            QTest::qWait(200);
            QCOMPARE(m_bench->simulatorLog(QStringLiteral("rx")), QStringList());
        } else if (sentCount > 0) {
            QCOMPARE(received(sentCount).size(), sentCount);
        }
    }

    // The scan on a line that holds what it will meet in the field: several sensors that answer the
    // read through 250 at once, and a sensor set to another rate than the first one tried.
    void scanTheLine_data()
    {
        QTest::addColumn<QStringList>("sim");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output"); // the whole of standard output, as it is
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("lineEvents"); // the simulator's collide and unheard lines

        // The request to 250, which a sensor answers whatever its own address is. On a shared line
        // this makes several of them speak at once.
        const QString anyone = QStringLiteral("FA 03 00 00 00 01 91 81");
        const QStringList scan{"scan", "--timeout", "300", "--port", "@client"};
        const QString collision = QStringLiteral(
            "9600 baud: several sensors answered at once (their answers collided); connect one at a time\n");

        // The collision at 250 does not end the scan. The sweep asks 1 to 6 one by one, and 2, 3
        // and 5 each answer alone, so the exit status is 0. The silent addresses 1, 4 and 6 add no
        // line to the output.
        QTest::newRow("three sensors: collision, then each found by its address")
            << QStringList{"--sensor", "2", "--sensor", "3", "--sensor", "5:0=4321"}
            << scan + QStringList{"--bauds", "9600", "--addresses", "1-6"} << 0
            << collision + QStringLiteral("9600 baud, address 2: sensor\n9600 baud, address 3: sensor\n"
                                          "9600 baud, address 5: sensor\n")
            << QStringList{anyone,
                           "01 03 00 00 00 01 84 0A",
                           "02 03 00 00 00 01 84 39",
                           "03 03 00 00 00 01 85 E8",
                           "04 03 00 00 00 01 84 5F",
                           "05 03 00 00 00 01 85 8E",
                           "06 03 00 00 00 01 85 BD"}
            << QStringList{"collide 2 3 5"};
        // The same collision without a sweep leaves no sensor that could be used, hence exit 1.
        // Standard output still carries the finding.
        QTest::newRow("three sensors, no sweep: none usable alone")
            << QStringList{"--sensor", "2", "--sensor", "3", "--sensor", "5"}
            << scan + QStringList{"--bauds", "9600"} << 1 << collision << QStringList{anyone}
            << QStringList{"collide 2 3 5"};
        // Answers that follow each other instead of overlapping (as from sensors with different
        // response times) are both sound: the scan names both addresses.
        QTest::newRow("two answers one after the other")
            << QStringList{"--stray", "07 03 02 00 07 71 86"} << scan + QStringList{"--bauds", "9600"} << 1
            << QStringLiteral(
                   "9600 baud: several sensors answered at once (addresses 7, 1); connect one at a time\n")
            << QStringList{anyone} << QStringList{};
        // --peer lets the simulator see which rate the tool has set, and it stays silent unless
        // that is 19200. The two unheard requests are still logged as received. The sweep's
        // requests appear once and not three times: rates without an answer are not swept.
        QTest::newRow("sensor at 19200, silent at other rates")
            << QStringList{"--address", "4", "--peer", "@client", "--baud", "19200"}
            << scan + QStringList{"--bauds", "4800,9600,19200", "--addresses", "3-4"} << 0
            << QStringLiteral("4800 baud: no answer\n9600 baud: no answer\n19200 baud: sensor at address 4\n"
                              "19200 baud, address 4: sensor\n")
            << QStringList{anyone, anyone, anyone, "03 03 00 00 00 01 85 E8", "04 03 00 00 00 01 84 5F"}
            << QStringList{"unheard 4800", "unheard 9600"};
        // Bytes that arrive at the wrong rate are reported as garbled and not taken for a sensor.
        // The exit status is 0 because the next rate finds one.
        QTest::newRow("sensor at 19200, noise at other rates")
            << QStringList{"--address", "4", "--peer", "@client", "--baud", "19200", "--wrong-baud", "noise"}
            << scan + QStringList{"--bauds", "9600,19200"} << 0
            << QStringLiteral(
                   "9600 baud: garbled answer: several sensors answering at once, or noise; connect one at a "
                   "time\n19200 baud: sensor at address 4\n")
            << QStringList{anyone, anyone} << QStringList{"unheard 9600"};
    }
    void scanTheLine()
    {
        QFETCH(QStringList, sim);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, lineEvents);
        startSensor(sim);

        const Run run = kt(args);
        QVERIFY2(run.exitCode == exitCode,
                 qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.err)));
        QCOMPARE(run.out, output);
        if (exitCode != 0)
            QVERIFY2(run.err.contains(QLatin1String("connect one at a time")), qPrintable(run.err));
        // Unlike happyPath this compares the whole list, so a scan that asks more than it should
        // fails as well.
        QCOMPARE(received(int(sent.size())), sent);
        // Picks the simulator's line events out of the full log in their order; an empty expected
        // list therefore means that none may occur.
        QStringList events;
        for (const QString &line : m_bench->simulatorLog())
            if (line.startsWith(QLatin1String("collide ")) || line.startsWith(QLatin1String("unheard ")))
                events << line;
        QCOMPARE(events, lineEvents);
    }

    // A logger stopped by SIGTERM: exit 0, every row whole, the file flushed.
    void sigtermStopsALoggerCleanly()
    {
        startSensor({QStringLiteral("--reg"), QStringLiteral("0=2345"), QStringLiteral("--reg"), QStringLiteral("1=2600")});
        const QString file = m_home->filePath(QStringLiteral("log.csv"));
        // Started directly because kt() returns only after the program has ended, and the signal
        // has to arrive while it runs.
        QProcess process;
        process.setProcessEnvironment(environment());
        // --count 0 sets no end to the polling, so the signal is what stops it. At 20 ms between
        // polls it is likely to arrive in the middle of one.
        process.start(QStringLiteral(KT_SENSOR),
                      {QStringLiteral("read"), QStringLiteral("--port"), m_bench->clientDevice(), QStringLiteral("--count"),
                       QStringLiteral("0"), QStringLiteral("--interval"), QStringLiteral("20"), QStringLiteral("--format"),
                       QStringLiteral("csv"), QStringLiteral("--output"), file});
        QVERIFY(process.waitForStarted());
        // Waits for five answers first, so that the file has rows to check and the program is
        // certain to be past its start.
        QVERIFY(m_bench->waitForLogLines({QStringLiteral("tx")}, 5, 30000));
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(30000));
        // A process ended by the signal's default action would be reported as a crash here.
        // NormalExit shows that the program caught SIGTERM and left by itself.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // With --output the rows go to the file only.
        QCOMPARE(process.readAllStandardOutput(), QByteArray());

        QFile log(file);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        // The closing newline shows that the last row was not cut off.
        QVERIFY(text.endsWith('\n'));
        QList<QByteArray> lines = text.split('\n');
        // Splitting text that ends in a newline leaves an empty last element, which is no row.
        lines.removeLast();
        QCOMPARE(lines.takeFirst(), QByteArray("time,address,moisture_percent,temperature_c"));
        // A lower bound that keeps the loop below from passing on an empty list. The exact number
        // of rows is settled by the last comparison.
        QVERIFY(lines.size() >= 4);
        const QRegularExpression row(QStringLiteral("^%1,1,23\\.45,26\\.00$").arg(Time));
        for (const QByteArray &line : lines)
            QVERIFY2(row.match(QString::fromLatin1(line)).hasMatch(), line.constData());
        // Every answer the sensor sent became a row: the one in flight was finished, not dropped.
        QCOMPARE(qsizetype(lines.size()), m_bench->simulatorLog(QStringLiteral("tx")).size());
    }

    // Help is there for the program and each command, on standard output, exit 0.
    void help_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("--help") << QStringList{"--help"} << QStringLiteral("set-address");
        QTest::newRow("read --help") << QStringList{"read", "--help"} << QStringLiteral("--interval MS");
        QTest::newRow("get --help") << QStringList{"get", "--help"} << QStringLiteral("resistance");
        QTest::newRow("scan --help") << QStringList{"scan", "--help"} << QStringLiteral("--addresses RANGE");
        QTest::newRow("log --help") << QStringList{"log", "--help"} << QStringLiteral("--config FILE");
        QTest::newRow("doctor --help") << QStringList{"doctor", "--help"} << QStringLiteral("stable-name");
        // Only the leading part is fixed, so a new minor version does not break the row.
        QTest::newRow("--version") << QStringList{"--version"} << QStringLiteral("kt-sensor 1.");
    }
    void help()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, mentions);
        // Only the home is made: help must work without a sensor or a port. As m_bench is null
        // here, kt() cannot be used and the process is started directly.
        m_home = std::make_unique<QTemporaryDir>();
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(KT_SENSOR), args);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(QString::fromUtf8(process.readAllStandardOutput()).contains(mentions));
        // Help that was asked for is a result and not an error, so standard error stays empty.
        QCOMPARE(process.readAllStandardError(), QByteArray());
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestE2ECli)
#include "tst_e2e_cli.moc"
