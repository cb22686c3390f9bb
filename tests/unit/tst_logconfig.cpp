// The field logger's configuration file: a sound file read whole, and each fault stopped at its
// file and line with words that say what to change.
#include "logconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace fieldlog;

// Qt Test calls the private slots one after another on a single object. Where a slot has a partner
// ending in _data, the partner runs first to fill a table, and the slot then runs once per row.
// The two helpers under plain private are not run as tests. Configurations go through the real
// file system, so a test first puts its files in place, then reads, then compares either the
// settings or the error text.
class TestLogConfig : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so files made by one slot or row are still there for the
    // next. Tests therefore write what they need again and must cope with what an earlier row
    // left. The folder and its contents go when the object is destroyed.
    QTemporaryDir m_dir;

    // Gives back the full path, or an empty string if the file cannot be opened. It does not
    // create folders, so a name such as ports/com4 needs mkpath first.
    QString writeFile(const QString &name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // site.toml is written again for row after row; without truncation the tail of a longer
        // earlier text could stay behind a shorter one and shift what is tested.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(text);
        // The QFile is closed, and so flushed, as it goes out of scope here; the caller can read
        // the whole text straight away.
        return path;
    }

private slots:
    // The first bus and the MQTT section spell out their keys, while the second bus gives only a
    // port and a sensor, so that its other values show the defaults.
    void soundFile()
    {
        // Two folders are kept apart here: site.toml lies in m_dir, and home is the folder handed
        // over as second argument. COM3 is looked up under home/ports, whereas broker.secret is
        // found beside site.toml, so mixing up the two folders fails this test.
        QDir(m_dir.path()).mkpath(QStringLiteral("home/ports"));
        // The file name is in lower case though the configuration says COM3, and the line end must
        // not become part of the device path checked below.
        writeFile(QStringLiteral("home/ports/com3"), "/dev/ttyUSB7\n");
        writeFile(QStringLiteral("broker.secret"), "s3cret\n");
        const QString path = writeFile(QStringLiteral("site.toml"), R"(
[[bus]]
name = "north"
port = "COM3"
baud = 19200
timeout_ms = 300
pause_ms = 5
interval_ms = 0
retries = 2
backoff_max_ms = 30000

[[bus.sensor]]
address = 3
name = "bed 1"
tags = { field = "north", depth = "30cm" }

[[bus.sensor]]
address = 1

[[bus]]
port = "/dev/serial/by-id/usb-FTDI-if00"
[[bus.sensor]]
address = 35

[output.csv]
path = "/var/log/kt/rows.csv"
[output.jsonl]
[output.influx]
path = "/tmp/influx.lp"
[output.prometheus]
path = "/var/lib/prometheus/node-exporter/kt.prom"
[output.mqtt]
host = "broker.local"
port = 8883
client_id = "box-1"
topic_prefix = "farm"
discovery_prefix = ""
keepalive_seconds = 30
queue_limit = 500
username = "logger"
password_file = "broker.secret"
tls = true
ca_file = "/etc/ssl/ca.pem"
cert_file = "/etc/kt/client.pem"
key_file = "/etc/kt/client.key"
)");
        ConfigError error;
        const auto config = readLogConfig(path, m_dir.filePath(QStringLiteral("home")), &error);
        // On failure this prints the reader's own message and leaves the slot, so the dereferences
        // below are reached only with a configuration in hand.
        QVERIFY2(config, qPrintable(error.text()));
        QCOMPARE(config->buses.size(), 2);
        const BusConfig &north = config->buses[0];
        QCOMPARE(north.name, QStringLiteral("north"));
        QCOMPARE(north.port, QStringLiteral("/dev/ttyUSB7"));
        QCOMPARE(north.schedule.baud, 19200);
        QCOMPARE(north.timeoutMs, 300);
        QCOMPARE(north.schedule.pauseMs, 5);
        // Zero is a value in its own right and must not be taken for a key left out, which would
        // give 1000 as on the second bus.
        QCOMPARE(north.schedule.intervalMs, 0);
        QCOMPARE(north.retries, 2);
        QCOMPARE(north.schedule.backoffMaxMs, 30000);
        QCOMPARE(north.sensors.size(), 2);
        QCOMPARE(north.sensors[0].address, 3);
        QCOMPARE(north.sensors[0].name, QStringLiteral("bed 1"));
        // A list of pairs, not a map, because order counts: field comes before depth as in the
        // file. Sorting by name would put depth first and fail the comparison.
        const QList<QPair<QString, QString>> tags{{QStringLiteral("field"), QStringLiteral("north")},
                                                  {QStringLiteral("depth"), QStringLiteral("30cm")}};
        QCOMPARE(north.sensors[0].tags, tags);
        QCOMPARE(north.sensors[1].address, 1);
        // A sensor without a name is accepted and its name stays empty; no name is made up for it,
        // unlike for a bus.
        QVERIFY(north.sensors[1].name.isEmpty());

        const BusConfig &second = config->buses[1];
        // A bus without a name gets one from its place in the file, counted from 1: the second bus
        // becomes bus2.
        QCOMPARE(second.name, QStringLiteral("bus2"));
        QCOMPARE(second.port, QStringLiteral("/dev/serial/by-id/usb-FTDI-if00"));
        // From here on the defaults are pinned: 9600 baud, 1000 ms timeout, 1000 ms interval and
        // 60000 ms as the longest backoff. Changing a default means changing these lines too.
        QCOMPARE(second.schedule.baud, 9600);
        QCOMPARE(second.timeoutMs, 1000);
        QCOMPARE(second.schedule.intervalMs, 1000);
        QCOMPARE(second.schedule.backoffMaxMs, 60000);

        const OutputSettings &out = config->outputs;
        // An output is set once its header stands in the file, even with nothing below it, as with
        // [output.jsonl]. The check also guards the dereferences that follow.
        QVERIFY(out.csv && out.jsonLines && out.influx && out.prometheus && out.mqtt);
        QCOMPARE(out.csv->path, QStringLiteral("/var/log/kt/rows.csv"));
        QCOMPARE(out.jsonLines->format, RowFormat::JsonLines);
        // An output of rows without a path keeps an empty one, which stands for standard output.
        // That is why a second output without a path is refused in the fault table.
        QVERIFY(out.jsonLines->path.isEmpty());
        QCOMPARE(out.influx->path, QStringLiteral("/tmp/influx.lp"));
        QCOMPARE(out.prometheus->path, QStringLiteral("/var/lib/prometheus/node-exporter/kt.prom"));
        QCOMPARE(out.mqtt->host, QStringLiteral("broker.local"));
        QCOMPARE(out.mqtt->port, 8883);
        QCOMPARE(out.mqtt->clientId, QStringLiteral("box-1"));
        QCOMPARE(out.mqtt->topicPrefix, QStringLiteral("farm"));
        QVERIFY(out.mqtt->discoveryPrefix.isEmpty());
        QCOMPARE(out.mqtt->keepaliveSeconds, 30);
        QCOMPARE(out.mqtt->queueLimit, 500);
        QCOMPARE(out.mqtt->username, QStringLiteral("logger"));
        // The setting holds the content of password_file, not its name, and without the line end
        // that the file carries.
        QCOMPARE(out.mqtt->password, QStringLiteral("s3cret"));
        QVERIFY(out.mqtt->tls);
        QCOMPARE(out.mqtt->caFile, QStringLiteral("/etc/ssl/ca.pem"));
        QCOMPARE(out.mqtt->certFile, QStringLiteral("/etc/kt/client.pem"));
        QCOMPARE(out.mqtt->keyFile, QStringLiteral("/etc/kt/client.key"));
    }

    // Each row gives a faulty text, the line the error must name, counted from 1, and a piece of
    // the message. The message is matched as a fragment, so a row pins only the words it quotes.
    void faults_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");

        const QByteArray bus = "[[bus]]\nport = \"/dev/ttyUSB0\"\n[[bus.sensor]]\naddress = 1\n";
        QTest::newRow("bad TOML") << QByteArray("[[bus]]\nport = \"/dev/ttyUSB0\n") << 2
                                  << QStringLiteral("not valid TOML");
        // Where the TOML library would take a wrong turn on it (and no TOML allows it anyway).
        QTest::newRow("non-ASCII bare key") << bus + QByteArray("\xc3\xa4 = 1\n") << 5
                                            << QStringLiteral("not valid TOML: a character that is not ASCII");
        QTest::newRow("non-ASCII after a line-ending backslash")
            << bus + QByteArray("name = \"\"\"\\  \n\xc2\xa7\"\"\"\n") << 6
            << QStringLiteral("not valid TOML: a character that is not ASCII");
        QTest::newRow("unknown key in a bus")
            << QByteArray("[[bus]]\nport = \"/dev/ttyUSB0\"\nbaudrate = 9600\n") << 3
            << QStringLiteral("unknown key 'baudrate' in [[bus]]");
        QTest::newRow("unknown key in a sensor")
            << bus + "adress = 2\n"
            << 5 << QStringLiteral("unknown key 'adress' in [[bus.sensor]]");
        QTest::newRow("unknown output") << bus + "[output.syslog]\npath = \"x\"\n"
                                        << 5 << QStringLiteral("unknown key 'syslog' in [output]");
        // The key has to come before the bus: TOML assigns a key after a header to that table, so
        // only the top of the file is the top level.
        QTest::newRow("unknown top-level key")
            << QByteArray("interval = 5\n") + bus << 1 << QStringLiteral("unknown key 'interval'");
        QTest::newRow("duplicate address on a bus")
            << bus + "[[bus.sensor]]\naddress = 1\n"
            << 6 << QStringLiteral("address 1 is given twice on bus 'bus1' (first on line 4)");
        QTest::newRow("address out of range")
            << QByteArray("[[bus]]\nport = \"/dev/ttyUSB0\"\n[[bus.sensor]]\naddress = 248\n") << 4
            << QStringLiteral("address = 248 is out of range; give 1 to 247");
        QTest::newRow("baud out of range") << QByteArray("[[bus]]\nport = \"/dev/ttyUSB0\"\nbaud = 10\n") << 3
                                           << QStringLiteral("baud = 10 is out of range; give 50 to 4000000");
        QTest::newRow("timeout out of range")
            << QByteArray("[[bus]]\nport = \"/dev/ttyUSB0\"\ntimeout_ms = 5\n") << 3
            << QStringLiteral("timeout_ms = 5 is out of range; give 20 to 60000");
        QTest::newRow("negative pause") << QByteArray("[[bus]]\nport = \"/dev/ttyUSB0\"\npause_ms = -1\n")
                                        << 3 << QStringLiteral("pause_ms = -1 is out of range");
        QTest::newRow("interval as text")
            << QByteArray("[[bus]]\nport = \"/dev/ttyUSB0\"\ninterval_ms = \"1s\"\n") << 3
            << QStringLiteral("interval_ms must be a whole number");
        QTest::newRow("port given twice")
            << bus + "[[bus]]\nname = \"b\"\nport = \"/dev/ttyUSB0\"\n"
            << 7 << QStringLiteral("port /dev/ttyUSB0 is given twice (first on line 2)");
        QTest::newRow("tcp:// without its port")
            << QByteArray("[[bus]]\nport = \"tcp://10.0.0.7\"\n") << 2
            << QStringLiteral("port \"tcp://10.0.0.7\" is not valid: tcp:// needs a port");
        QTest::newRow("modbus-tcp:// with a port beyond 65535")
            << QByteArray("[[bus]]\nname = \"g\"\nport = \"modbus-tcp://gw:70000\"\n") << 3
            << QStringLiteral("not a port from 1 to 65535");
        QTest::newRow("an unknown scheme")
            << QByteArray("[[bus]]\nport = \"udp://10.0.0.7:502\"\n") << 2
            << QStringLiteral("unknown kind of address");
        // The address comes from ports/com4, which faults() writes before reading. The message
        // quotes the mapped address, but the line is that of the port key in the configuration,
        // not a line of the map file.
        QTest::newRow("COM4 mapped to a bad address")
            << QByteArray("[[bus]]\nport = \"COM4\"\n") << 2
            << QStringLiteral("port \"tcp://gateway one:4001\" is not valid: not a host name");
        // A COMn the map cannot give a device for is refused, never polled as /dev/ttyS<N-1>.
        QTest::newRow("COM0") << QByteArray("[[bus]]\nname = \"z\"\nport = \"COM0\"\n") << 3
                              << QStringLiteral("COM0 is out of range; give COM1 to COM16");
        // The name is recognised in lower case as well and is reported in capitals. 16 is the last
        // number allowed, so 17 is the first one refused at the upper end.
        QTest::newRow("COM17") << QByteArray("[[bus]]\nport = \"com17\"\n") << 2
                               << QStringLiteral("COM17 is out of range; give COM1 to COM16");
        // The expected path is built here, before the link exists; faults() makes it under the
        // same name. Both have to change together.
        QTest::newRow("COM6 a symbolic link loop")
            << QByteArray("[[bus]]\nport = \"COM6\"\n") << 2
            << QStringLiteral("COM6: %1 is a symbolic link loop").arg(m_dir.filePath(QStringLiteral("ports/com6")));
        QTest::newRow("COM7 a file of blank lines")
            << QByteArray("[[bus]]\nport = \"COM7\"\n") << 2
            << QStringLiteral("COM7: %1 names no device or address: its first lines are blank")
                   .arg(m_dir.filePath(QStringLiteral("ports/com7")));
        // One device server or gateway port is one serial line, whichever framing names it.
        QTest::newRow("one gateway port on two buses")
            << QByteArray("[[bus]]\nport = \"tcp://10.0.0.7:502\"\n[[bus.sensor]]\naddress = 1\n"
                          "[[bus]]\nname = \"b\"\nport = \"modbus-tcp://10.0.0.7\"\n")
            << 7 << QStringLiteral("port modbus-tcp://10.0.0.7 is given twice (first on line 2)");
        // Host names are compared without regard to case, so GW.local and gw.local at port 1502
        // count as one place.
        QTest::newRow("one host name, two spellings")
            << QByteArray("[[bus]]\nport = \"modbus-tcp://GW.local:1502\"\n[[bus.sensor]]\naddress = 1\n"
                          "[[bus]]\nname = \"b\"\nport = \"modbus-tcp://gw.local:1502\"\n")
            << 7 << QStringLiteral("is given twice (first on line 2)");
        // What goes into every row, topic and label is bounded.
        const QByteArray long65(65, 'a');
        // One character over the limit of 64; atTheLimits() covers the other side, where the
        // longest name is still taken.
        QTest::newRow("bus name of 65 characters")
            << "[[bus]]\nname = \"" + long65 + "\"\nport = \"/dev/ttyUSB0\"\n"
            << 2 << QStringLiteral("bus name is 65 characters long; give at most 64");
        QTest::newRow("sensor name of 65 characters")
            << bus + "name = \"" + long65 + "\"\n"
            << 5 << QStringLiteral("sensor name is 65 characters long; give at most 64");
        QTest::newRow("tag name of 65 characters")
            << bus + "tags = { " + long65 + " = \"x\" }\n"
            << 5 << QStringLiteral("tag name is 65 characters long; give at most 64");
        QTest::newRow("tag value of 129 characters")
            << bus + "tags = { field = \"" + QByteArray(129, 'v') + "\" }\n"
            << 5 << QStringLiteral("tag field is 129 characters long; give at most 128");
        // A name and the address it stands for are one device server's port.
        QTest::newRow("localhost and 127.0.0.1 on two buses")
            << QByteArray("[[bus]]\nport = \"tcp://localhost:5020\"\n[[bus.sensor]]\naddress = 1\n"
                          "[[bus]]\nname = \"b\"\nport = \"tcp://127.0.0.1:5020\"\n")
            << 7
            << QStringLiteral("port tcp://127.0.0.1:5020 reaches the same host and port as "
                              "tcp://localhost:5020 on line 2 (127.0.0.1:5020); one bus per port");
        QTest::newRow("::1 written two ways")
            << QByteArray("[[bus]]\nport = \"modbus-tcp://[::1]\"\n[[bus.sensor]]\naddress = 1\n"
                          "[[bus]]\nname = \"b\"\nport = \"tcp://[0:0::1]:502\"\n")
            << 7 << QStringLiteral("as modbus-tcp://[::1] on line 2 ([::1]:502)");
        QTest::newRow("bus name given twice") << bus + "[[bus]]\nname = \"bus1\"\nport = \"/dev/ttyUSB1\"\n"
                                              << 6 << QStringLiteral("bus name 'bus1' is given twice");
        QTest::newRow("bus name with a slash")
            << QByteArray("[[bus]]\nname = \"a/b\"\nport = \"/dev/ttyUSB0\"\n") << 2
            << QStringLiteral("bus name 'a/b' may hold only");
        // A missing key has no line of its own, so the header of the table that lacks it is named.
        // The same goes for a bus without sensors and a sensor without an address.
        QTest::newRow("bus without a port")
            << QByteArray("[[bus]]\nbaud = 9600\n") << 1 << QStringLiteral("bus 'bus1' has no port");
        QTest::newRow("bus without sensors") << QByteArray("[[bus]]\nport = \"/dev/ttyUSB0\"\n") << 1
                                             << QStringLiteral("bus 'bus1' has no sensor");
        QTest::newRow("no bus") << QByteArray("[output.csv]\n") << 1 << QStringLiteral("no bus");
        QTest::newRow("sensor without an address")
            << bus + "[[bus.sensor]]\nname = \"x\"\n"
            << 5 << QStringLiteral("a sensor of bus 'bus1' has no address");
        QTest::newRow("reserved tag name") << bus + "tags = { bus = \"x\" }\n"
                                           << 5 << QStringLiteral("tag name 'bus' is not allowed");
        QTest::newRow("tag that is a number") << bus + "tags = { depth = 30 }\n"
                                              << 5 << QStringLiteral("tag depth must be a quoted text");
        // Single brackets make one table where a list of tables is expected. The error names the
        // header and shows the form to use.
        QTest::newRow("bus as a single table") << QByteArray("[bus]\nport = \"/dev/ttyUSB0\"\n") << 1
                                               << QStringLiteral("bus must be tables, each headed [[bus]]");
        QTest::newRow("sensor as a single table")
            << QByteArray("[[bus]]\nport = \"/dev/ttyUSB0\"\n[bus.sensor]\naddress = 1\n") << 3
            << QStringLiteral("sensor must be tables, each headed [[bus.sensor]]");
        QTest::newRow("mqtt password in the file")
            << bus + "[output.mqtt]\nusername = \"u\"\npassword = \"p\"\n"
            << 7 << QStringLiteral("put it in a file only the logger can read and name it in password_file");
        QTest::newRow("mqtt password file missing")
            << bus + "[output.mqtt]\nusername = \"u\"\npassword_file = \"nowhere\"\n"
            << 7 << QStringLiteral("password_file");
        QTest::newRow("mqtt port out of range")
            << bus + "[output.mqtt]\nport = 0\n"
            << 6 << QStringLiteral("port = 0 is out of range; give 1 to 65535");
        QTest::newRow("mqtt wildcard in the prefix")
            << bus + "[output.mqtt]\ntopic_prefix = \"a/#\"\n"
            << 6 << QStringLiteral("topic_prefix may not hold the wildcards");
        QTest::newRow("mqtt tls as text") << bus + "[output.mqtt]\ntls = \"yes\"\n"
                                          << 6 << QStringLiteral("tls must be true or false");
        QTest::newRow("prometheus without a path") << bus + "[output.prometheus]\n"
                                                   << 5 << QStringLiteral("[output.prometheus] needs a path");
        QTest::newRow("two outputs on standard output")
            << bus + "[output.csv]\n[output.jsonl]\n"
            << 6 << QStringLiteral("two outputs write to standard output (the other on line 5)");
    }
    // Runs once per row. The map files are put in place for every row, though only the COM rows
    // use them, so that each row can also be run alone.
    void faults()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(QString, message);
        QDir(m_dir.path()).mkpath(QStringLiteral("ports"));
        writeFile(QStringLiteral("ports/com4"), "tcp://gateway one:4001\n");
        const QString loop = m_dir.filePath(QStringLiteral("ports/com6"));
        // A link to itself can never be resolved. From the second row on the link already exists
        // and making it fails, so the result is not checked here; the next line asks instead
        // whether the link is there, which holds in both cases.
        QFile::link(loop, loop);
        QVERIFY(QFileInfo(loop).isSymLink());
        // Three kinds of blank line: empty, a single space, and one ended by a carriage return and
        // line feed.
        writeFile(QStringLiteral("ports/com7"), "\n \n\r\n");
        const QString path = writeFile(QStringLiteral("site.toml"), text);
        ConfigError error;
        QVERIFY(!readLogConfig(path, m_dir.path(), &error));
        const QString where = QStringLiteral("%1:%2: ").arg(path).arg(line);
        QVERIFY2(error.text().startsWith(where), qPrintable(error.text()));
        QVERIFY2(error.text().contains(message), qPrintable(error.text()));
    }

    // A bus behind the network keeps its address as written, or as ports/comN gives it.
    void networkPorts_data()
    {
        QTest::addColumn<QStringList>("ports"); // one bus each, as the file gives them
        QTest::addColumn<QStringList>("opened");

        // An address written out in full has to come back letter for letter; it is compared for
        // duplicates but not rewritten.
        QTest::newRow("tcp://10.0.0.7:4001") << QStringList{"tcp://10.0.0.7:4001"}
                                             << QStringList{"tcp://10.0.0.7:4001"};
        QTest::newRow("modbus-tcp://[fd00::7]") << QStringList{"modbus-tcp://[fd00::7]"}
                                                << QStringList{"modbus-tcp://[fd00::7]"};
        QTest::newRow("COM5 mapped to a gateway") << QStringList{"COM5"} << QStringList{"modbus-tcp://gw.local"};
        // ports/com8 starts with two empty lines. They are skipped, in contrast to COM7 in the
        // fault table, where nothing but blank lines follows.
        QTest::newRow("COM8 mapped after blank lines") << QStringList{"COM8"} << QStringList{"tcp://10.0.0.8:4001"};
        // Same host but different ports, 4001 and 4002, which are two serial lines and therefore
        // may stand on two buses.
        QTest::newRow("two ports of one device server")
            << QStringList{"tcp://10.0.0.7:4001", "tcp://10.0.0.7:4002"}
            << QStringList{"tcp://10.0.0.7:4001", "tcp://10.0.0.7:4002"};
        QTest::newRow("localhost and another loopback address")
            << QStringList{"tcp://localhost:5020", "tcp://127.0.0.2:5020"}
            << QStringList{"tcp://localhost:5020", "tcp://127.0.0.2:5020"};
        QTest::newRow("one host, two ports") << QStringList{"tcp://localhost:5020", "tcp://127.0.0.1:5021"}
                                             << QStringList{"tcp://localhost:5020", "tcp://127.0.0.1:5021"};
        QTest::newRow("a gateway beside a serial bus")
            << QStringList{"modbus-tcp://10.0.0.7", "/dev/ttyUSB0"}
            << QStringList{"modbus-tcp://10.0.0.7", "/dev/ttyUSB0"};
    }
    void networkPorts()
    {
        QFETCH(QStringList, ports);
        QFETCH(QStringList, opened);
        QDir(m_dir.path()).mkpath(QStringLiteral("ports"));
        writeFile(QStringLiteral("ports/com5"), "modbus-tcp://gw.local\n");
        writeFile(QStringLiteral("ports/com8"), "\n\ntcp://10.0.0.8:4001\n");
        QByteArray text;
        // Builds one complete bus per port, named b0, b1 and so on. Each has a sensor at address
        // 1, which is no clash because addresses need to be unique only within a bus.
        for (qsizetype i = 0; i < ports.size(); ++i)
            text += QStringLiteral("[[bus]]\nname = \"b%1\"\nport = \"%2\"\n[[bus.sensor]]\naddress = 1\n")
                        .arg(i)
                        .arg(ports[i])
                        .toUtf8();
        ConfigError error;
        const auto config = readLogConfig(writeFile(QStringLiteral("site.toml"), text), m_dir.path(), &error);
        QVERIFY2(config, qPrintable(error.text()));
        QStringList got;
        for (const BusConfig &bus : config->buses)
            got << bus.port;
        // Compares the whole list, so the number of buses and their order in the file are checked
        // along with the addresses.
        QCOMPARE(got, opened);
    }

    // Text that is not ASCII where TOML allows it: in comments, in strings, after a line that a
    // backslash carries on once the line goes on in ASCII.
    void nonAsciiWhereTomlAllowsIt()
    {
        ConfigError error;
        // The text is handed over directly instead of through a file. In the sensor's name the
        // backslash swallows the line break and the two spaces after it, so "Beet " and "2 Süd"
        // join to "Beet 2 Süd".
        const auto config = parseLogConfig("# Gewächshaus, Südseite\n[[bus]]\nname = 'sued'\nport = \"/dev/ttyUSB0\"\n"
                                           "[[bus.sensor]]\naddress = 2\nname = \"\"\"Beet \\\n  2 Süd\"\"\"\n"
                                           "tags = { ort = \"北区\" }\n",
                                           QStringLiteral("site.toml"), m_dir.path(), &error);
        QVERIFY2(config, qPrintable(error.text()));
        // value(0) gives an empty pair if there are no tags, so a lost tag shows up as a failed
        // comparison and not as an access beyond the list.
        QCOMPARE(config->buses[0].sensors[0].tags.value(0).second, QStringLiteral("北区"));
        QCOMPARE(config->buses[0].sensors[0].name, QStringLiteral("Beet 2 Süd"));
    }

    // The example the package ships reads as it says.
    void shippedExample()
    {
        // KT_EXAMPLE_CONFIG has to expand to a string literal, since QStringLiteral accepts
        // nothing else. The counts and names below follow the example's content and must be
        // changed with it.
        ConfigError error;
        const auto config = readLogConfig(QStringLiteral(KT_EXAMPLE_CONFIG), m_dir.path(), &error);
        QVERIFY2(config, qPrintable(error.text()));
        QCOMPARE(config->buses.size(), 1);
        QCOMPARE(config->buses[0].name, QStringLiteral("north"));
        QVERIFY(config->buses[0].port.startsWith(QLatin1String("/dev/serial/by-id/")));
        QCOMPARE(config->buses[0].sensors.size(), 3);
        QVERIFY(config->outputs.csv);
        QVERIFY(!config->outputs.jsonLines && !config->outputs.influx && !config->outputs.prometheus &&
                !config->outputs.mqtt);
    }

    // With no text there is no line to name, so the message goes from the path straight to the
    // reason.
    void unreadableFile()
    {
        ConfigError error;
        const QString path = m_dir.filePath(QStringLiteral("absent.toml"));
        QVERIFY(!readLogConfig(path, m_dir.path(), &error));
        QVERIFY2(error.text().startsWith(path + QStringLiteral(": cannot be read")),
                 qPrintable(error.text()));
    }

    // The longest names and tag values, and a file of the largest size, are taken.
    void atTheLimits()
    {
        const QByteArray name(limits::MaxNameLength, 'n');
        // Ends in an opened comment, so the filler added next is ignored as content and counts
        // only towards the size.
        QByteArray text = "[[bus]]\nname = \"" + name +
                          "\"\nport = \"/dev/ttyUSB0\"\n[[bus.sensor]]\naddress = 1\n"
                          "name = \"" +
                          name + "\"\ntags = { " + name + " = \"" +
                          QByteArray(limits::MaxTagValueLength, 'v') + "\" }\n#";
        // Fills the comment up to the exact limit, keeping one byte for the line end. With 500
        // bytes so far and a limit of 1048576, that is 1048075 times x plus the line end.
        text += QByteArray(limits::MaxFileBytes - text.size() - 1, 'x') + '\n';
        QCOMPARE(text.size(), limits::MaxFileBytes);
        ConfigError error;
        const auto config = readLogConfig(writeFile(QStringLiteral("site.toml"), text), m_dir.path(), &error);
        QVERIFY2(config, qPrintable(error.text()));
        QCOMPARE(config->buses.value(0).sensors.value(0).tags.value(0).second.size(),
                 limits::MaxTagValueLength);

        // One more line end makes the file a single byte too large. It changes nothing in the
        // content, so only the size can be the reason for the refusal.
        const QString path = writeFile(QStringLiteral("large.toml"), text + '\n');
        QVERIFY(!readLogConfig(path, m_dir.path(), &error));
        QCOMPARE(error.text(),
                 path + QStringLiteral(": is larger than 1048576 bytes, too large for a configuration"));
    }

    // Only a regular file is read: a FIFO would hold the logger until something writes into it, a
    // device such as /dev/zero never ends. Each is refused at once, without being opened.
    void notARegularFile_data()
    {
        QTest::addColumn<QString>("path"); // @dir stands for the test's folder
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << QStringLiteral("@dir/fifo.toml") << QStringLiteral("a FIFO (named pipe)");
        QTest::newRow("folder") << QStringLiteral("@dir") << QStringLiteral("a folder");
        QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero") << QStringLiteral("a character device");
        // The link is followed: what is reported is the kind of its target, not that it is a link.
        QTest::newRow("a link to /dev/null")
            << QStringLiteral("@dir/null.toml") << QStringLiteral("a character device");
    }
    void notARegularFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        const QString fifo = m_dir.filePath(QStringLiteral("fifo.toml"));
        // The rows share one folder, and mkfifo fails on a name that exists. It is therefore
        // called only when the FIFO is not there yet; the link below is handled the same way.
        QVERIFY(QFileInfo::exists(fifo) || ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString null = m_dir.filePath(QStringLiteral("null.toml"));
        QVERIFY(QFileInfo(null).isSymLink() || QFile::link(QStringLiteral("/dev/null"), null));
        // Rows with an absolute path such as /dev/zero do not contain the mark and pass through
        // unchanged.
        path.replace(QLatin1String("@dir"), m_dir.path());
        ConfigError error;
        QVERIFY(!readLogConfig(path, m_dir.path(), &error));
        // The path appears as it was given, even for the link. The kind is filled into the literal
        // before the path is put in front, so a percent sign in the path could not disturb it.
        QCOMPARE(error.text(), path + QStringLiteral(": is %1, not a regular file; give the configuration "
                                                     "file itself")
                                          .arg(kind));
    }

    void addressLists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("addresses"); // empty: refused

        QTest::newRow("1-3,7") << QStringLiteral("1-3,7") << QList<int>{1, 2, 3, 7};
        // The order is kept as written; the list is not sorted.
        QTest::newRow("15,2") << QStringLiteral("15,2") << QList<int>{15, 2};
        QTest::newRow("247") << QStringLiteral("247") << QList<int>{247};
        // One address outside 1 to 247 refuses the whole text; 0-3 is not cut down to 1-3.
        QTest::newRow("0 refused") << QStringLiteral("0-3") << QList<int>{};
        QTest::newRow("248 refused") << QStringLiteral("240-248") << QList<int>{};
        // 3 already lies within 1-5, so ranges are expanded before duplicates are looked for.
        QTest::newRow("twice refused") << QStringLiteral("1-5,3") << QList<int>{};
        QTest::newRow("backwards refused") << QStringLiteral("5-1") << QList<int>{};
        QTest::newRow("words refused") << QStringLiteral("all") << QList<int>{};
    }
    void addressLists()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, addresses);
        const auto parsed = parseAddressList(text);
        // An empty list in the table means that nothing may be returned at all; a returned list
        // without entries would fail too. In the other branch value_or turns an unexpected refusal
        // into a failed comparison, where reading an empty result directly would not be allowed.
        if (addresses.isEmpty())
            QVERIFY(!parsed);
        else
            QCOMPARE(parsed.value_or(QList<int>{}), addresses);
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display. The moc file has to
// be included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestLogConfig)
#include "tst_logconfig.moc"
