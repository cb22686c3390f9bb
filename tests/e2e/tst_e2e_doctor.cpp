// kt-sensor doctor run as a user runs it, against real ports: the client end of a socat pty pair
// (no sysfs behind it), with the simulated sensor on the other end answering, echoing or absent, a
// device path that is not there, a port another process holds open, and a port given as COMn.
// The exit status and the JSON report are what a script sees; the text report says the same.
#include "ktrun.h"
#include "simbench.h"
#include "skiporfail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ktrun::Run;

// How the port is offered to the program.
enum class Port { Client, Missing, Held, MappedCom };

// The checks in the order doctor makes them.
const QStringList CheckIds{"device", "stable-name", "permission", "holders", "latency", "echo", "framing"};

} // namespace

// Lets Port travel in a QVariant, which addColumn() and QFETCH need. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace that holds the enum.
Q_DECLARE_METATYPE(Port)

class TestE2EDoctor : public QObject
{
    Q_OBJECT

private:
    // These three are members rather than locals so that cleanup() can release them at a known
    // point and in a known order, even when a failed check has returned early from the test.
    std::unique_ptr<SimBench> m_bench;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_holder;

    // Runs the program to its end and returns exit status and output. m_home must be set first: it
    // is dereferenced here, and its path is handed to the environment so that each test works from
    // a fresh folder.
    Run doctor(const QStringList &args)
    {
        return ktrun::run(QStringLiteral(KT_SENSOR), QStringList{QStringLiteral("doctor")} + args,
                          ktrun::environment(m_home->path()));
    }

    // A process of its own with the port open, as ModemManager would hold it.
    qint64 holdPort(const QString &device)
    {
        m_holder = std::make_unique<QProcess>();
        // The device becomes the child's standard input, so the child has the port open for as
        // long as it lives. sleep never reads from it, so it takes no bytes from the line.
        m_holder->setStandardInputFile(device);
        m_holder->start(QStringLiteral("sleep"), {QStringLiteral("600")});
        // 0 stands for a holder that did not start; the caller checks for a positive id before it
        // goes on.
        if (!m_holder->waitForStarted())
            return 0;
        return m_holder->processId();
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the whole class, usage() included, although that test
        // opens no line.
        if (SimBench::socatPath().isEmpty())
            SKIP_OR_FAIL_UNDER_CI("socat is not installed");
    }

    // Runs after each data row, passed or failed. The holder goes first because it has the bench's
    // pty open; it is killed and waited for, so it is gone before the line is taken down and
    // cannot show up as a holder in the next row.
    void cleanup()
    {
        // Set only by the rows with Port::Held.
        if (m_holder) {
            m_holder->kill();
            m_holder->waitForFinished();
            m_holder.reset();
        }
        m_bench.reset();
        m_home.reset();
    }

    void report_data()
    {
        QTest::addColumn<Port>("port");
        QTest::addColumn<QStringList>("sim"); // empty: no simulator on the other end
        QTest::addColumn<int>("baud");
        QTest::addColumn<QStringList>("results"); // in the order of CheckIds
        QTest::addColumn<int>("exitCode");

        // Matched to CheckIds by position: stable-name and latency are "info", since a pty has
        // nothing to report there, and the other five pass. "info" does not count against the exit
        // status, which is why these rows expect 0.
        const QStringList quiet{"pass", "info", "pass", "pass", "info", "pass", "pass"};
        QStringList echoing = quiet;
        echoing[CheckIds.indexOf("echo")] = QStringLiteral("fail");
        // A held port fails on "holders" and turns "echo" into "info", because no probe is sent
        // into a line someone else is using. "framing" still passes.
        QStringList held = quiet;
        held[CheckIds.indexOf("holders")] = QStringLiteral("fail");
        held[CheckIds.indexOf("echo")] = QStringLiteral("info");
        // Without a device there is nothing for the later checks to look at: the first fails and
        // the other six are "info", not failures of their own.
        QStringList missing(CheckIds.size(), QStringLiteral("info"));
        missing[0] = QStringLiteral("fail");

        QTest::newRow("pty, sensor at 9600")
            << Port::Client << QStringList{"--baud", "9600"} << 9600 << quiet << 0;
        // Expects the same as a row with a sensor, since the sensor does not answer the probe
        // either. Silence passes the echo check, so doctor does not tell whether a sensor is
        // there.
        QTest::newRow("pty, nobody on the other end") << Port::Client << QStringList{} << 9600 << quiet << 0;
        QTest::newRow("pty, sensor at 19200")
            << Port::Client << QStringList{"--baud", "19200"} << 19200 << quiet << 0;
        QTest::newRow("pty, 14400, a rate without a B constant")
            << Port::Client << QStringList{"--baud", "14400"} << 14400 << quiet << 0;
        QTest::newRow("pty, adapter echoing")
            << Port::Client << QStringList{"--baud", "9600", "--echo"} << 9600 << echoing << 1;
        QTest::newRow("port held by another process")
            << Port::Held << QStringList{"--baud", "9600"} << 9600 << held << 1;
        QTest::newRow("device missing") << Port::Missing << QStringList{} << 9600 << missing << 1;
        QTest::newRow("COM3 mapped to the pty")
            << Port::MappedCom << QStringList{"--baud", "9600"} << 9600 << quiet << 0;
    }

    void report()
    {
        QFETCH(Port, port);
        QFETCH(QStringList, sim);
        QFETCH(int, baud);
        QFETCH(QStringList, results);
        QFETCH(int, exitCode);

        m_bench = std::make_unique<SimBench>();
        m_home = std::make_unique<QTemporaryDir>();
        QString error;
        // The line comes first: the simulator attaches to it, and clientDevice() below names its
        // other end.
        QVERIFY2(m_bench->startLine(&error), qPrintable(error));
        if (!sim.isEmpty())
            QVERIFY2(m_bench->startSimulator(QStringLiteral(KT_SENSOR_SIM), sim, &error), qPrintable(error));

        QString given = m_bench->clientDevice();
        qint64 holderPid = 0;
        // A name inside the fresh, empty home folder, so it cannot exist, whatever adapters the
        // machine has.
        if (port == Port::Missing)
            given = QDir(m_home->path()).filePath(QStringLiteral("ttyUSB9"));
        if (port == Port::Held) {
            holderPid = holdPort(given);
            QVERIFY(holderPid > 0);
        }
        if (port == Port::MappedCom) {
            // The mapping is a symbolic link in the home's ports folder. It is named in lower case
            // while the port is given as COM3, so the row also covers the change of case.
            QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("ports")));
            QVERIFY(QFile::link(given, QDir(m_home->path()).filePath(QStringLiteral("ports/com3"))));
            given = QStringLiteral("COM3");
        }
        const QStringList args{"--port", given, "--baud", QString::number(baud)};

        const Run json = doctor(args + QStringList{"--format", "json"});
        // The status is compared before the JSON is parsed, so a run that ended badly shows up as
        // a wrong status rather than as a parse error.
        QCOMPARE(json.exitCode, exitCode);
        QJsonParseError parseError;
        const QJsonObject report = QJsonDocument::fromJson(json.out.toUtf8(), &parseError).object();
        QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(json.out));
        // "passed" has to agree with the exit status, so a script may rely on either.
        QCOMPARE(report.value("passed").toBool(), exitCode == 0);
        QCOMPARE(report.value("baud").toInt(), baud);
        const QJsonArray checks = report.value("checks").toArray();
        QStringList ids, got;
        for (const QJsonValue &value : checks) {
            const QJsonObject check = value.toObject();
            ids << check.value("id").toString();
            got << check.value("result").toString();
            // A failure always comes with what to do about it.
            if (check.value("result").toString() == QLatin1String("fail"))
                QVERIFY2(!check.value("fix").toString().isEmpty(), qPrintable(check.value("id").toString()));
        }
        // Ids before results: the results are matched by position, and the lookup below indexes
        // the array through CheckIds, which holds only once the order is proved.
        QCOMPARE(ids, CheckIds);
        QCOMPARE(got, results);
        const auto check = [&checks](const char *id) {
            return checks.at(CheckIds.indexOf(QLatin1String(id))).toObject();
        };

        // The process holding the port must be named by program and by process id, and the fix
        // must give the kill command with that same id.
        if (port == Port::Held) {
            const QString detail = check("holders").value("detail").toString();
            QVERIFY2(detail.contains(QStringLiteral("sleep")) && detail.contains(QString::number(holderPid)),
                     qPrintable(detail));
            QVERIFY2(
                check("holders").value("fix").toString().contains(QStringLiteral("kill %1").arg(holderPid)),
                qPrintable(check("holders").value("fix").toString()));
        }
        // Left out for a missing device, whose holders and framing checks are "info" and have no
        // socat or baud rate to name.
        if (port != Port::Missing) {
            // The pair's own socat is named as the other end, not as a rival.
            if (port != Port::Held)
                QVERIFY2(check("holders").value("detail").toString().contains(QStringLiteral("socat")),
                         qPrintable(check("holders").value("detail").toString()));
            QVERIFY2(check("framing").value("detail").toString().contains(QString::number(baud)),
                     qPrintable(check("framing").value("detail").toString()));
        }
        if (results[CheckIds.indexOf("echo")] == QLatin1String("fail"))
            QVERIFY2(check("echo").value("fix").toString().contains(QStringLiteral("Remove echo")),
                     qPrintable(check("echo").value("fix").toString()));

        // The text report: a line per check with its word, title and what it found.
        const Run text = doctor(args);
        QCOMPARE(text.exitCode, exitCode);
        const QString &out = text.out;
        for (const QJsonValue &value : checks) {
            const QJsonObject each = value.toObject();
            // The text report differs from the JSON in one word: "fail" is written in capitals,
            // "pass" and "info" stay as they are.
            const QString word = each.value("result").toString() == QLatin1String("fail")
                                     ? QStringLiteral("FAIL")
                                     : each.value("result").toString();
            // The word is padded to five characters and a space follows, so "pass" is followed by
            // two spaces. Only the first line of a longer detail is looked for. The three values
            // go into one arg() call, so a percent sign in a detail is not taken for a place
            // marker.
            const QString line = QStringLiteral("%1 %2: %3")
                                     .arg(word.leftJustified(5), each.value("title").toString(),
                                          each.value("detail").toString().section(u'\n', 0, 0));
            QVERIFY2(out.contains(line), qPrintable(line + QStringLiteral("\n--- not in ---\n") + out));
        }

        // The echo probe is the only thing sent, and only to the address no sensor has.
        if (!sim.isEmpty()) {
            // The simulator logs in its own process, so its lines may come after doctor has ended.
            // Two are expected, one for each run, or none where the echo check was "info" and no
            // probe went out.
            m_bench->waitForLogLines({QStringLiteral("rx"), QStringLiteral("skip")},
                                     got[CheckIds.indexOf("echo")] == QLatin1String("info") ? 0 : 2, 5000);
            const QStringList received = m_bench->simulatorLog(QStringLiteral("rx"));
            // Compared without the two CRC bytes at the end.
            for (const QString &request : received)
                QVERIFY2(request.startsWith(QStringLiteral("F8 03 00 00 00 01")), qPrintable(request));
            // Holds for the echoing row too: bytes sent back by --echo are not logged as "tx", so
            // an entry here would mean the sensor had answered.
            QVERIFY(m_bench->simulatorLog(QStringLiteral("tx")).isEmpty());
            if (port == Port::Held)
                QVERIFY(received.isEmpty());
            else
                QCOMPARE(received.size(), 2); // one run in JSON, one in text
        }
    }

    // The real refusal, as a user without root meets it: the pty handed to a group, kt-sensor run
    // as nobody with and without that group.
    void refused_data()
    {
        QTest::addColumn<unsigned>("mode");
        QTest::addColumn<bool>("inGroup");
        QTest::addColumn<QString>("permission");
        QTest::addColumn<QString>("fixSays"); // %1 the group, %2 the user, %3 the device

        // The modes are octal. 0660 lets the group read and write, so membership alone decides
        // between the first two rows.
        QTest::newRow("crw-rw---- root:dialout, not in dialout")
            << 0660u << false << QStringLiteral("fail") << QStringLiteral("usermod -aG %1 %2");
        QTest::newRow("crw-rw---- root:dialout, in dialout")
            << 0660u << true << QStringLiteral("pass") << QString();
        // With 0600 only root has access, so being in the group does not help, and the advice has
        // to be about the mode instead of usermod.
        QTest::newRow("crw------- root:dialout, in dialout")
            << 0600u << true << QStringLiteral("fail") << QStringLiteral("chmod g+rw %3");
    }

    void refused()
    {
        QFETCH(unsigned, mode);
        QFETCH(bool, inGroup);
        QFETCH(QString, permission);
        QFETCH(QString, fixSays);

        // Both chown() to root and setpriv's change of user need root. This is a plain skip,
        // unlike the ones below.
        if (::geteuid() != 0)
            QSKIP("handing the port to another user needs root");
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            SKIP_OR_FAIL_UNDER_CI("setpriv (util-linux) is not installed");
        // Both calls return storage owned by the C library, which must not be freed, or null when
        // the name is unknown.
        const group *dialout = ::getgrnam("dialout");
        const passwd *nobody = ::getpwnam("nobody");
        if (!dialout || !nobody)
            SKIP_OR_FAIL_UNDER_CI("the system has no dialout group or no user nobody");
        const QString groupName = QString::fromLocal8Bit(dialout->gr_name);
        const QString userName = QString::fromLocal8Bit(nobody->pw_name);

        m_bench = std::make_unique<SimBench>();
        m_home = std::make_unique<QTemporaryDir>();
        QString error;
        QVERIFY2(m_bench->startLine(&error), qPrintable(error));
        // The private folder of the links is closed to nobody; the device itself is not.
        const QString device = QFileInfo(m_bench->clientDevice()).canonicalFilePath();
        const QByteArray path = QFile::encodeName(device);
        // Owner root, group dialout: nobody is not the owner, so only the group bits or those for
        // others can let it in, and both modes give others nothing.
        QCOMPARE(::chown(path.constData(), 0, dialout->gr_gid), 0);
        QCOMPARE(::chmod(path.constData(), mode), 0);

        // The primary group is nobody's own, so dialout can come in only as a supplementary group.
        // setpriv wants the groups stated along with --regid; clearing them drops those inherited
        // from root, which might otherwise open the port.
        QStringList args{QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                         QStringLiteral("--regid=%1").arg(nobody->pw_gid)};
        args << (inGroup ? QStringLiteral("--groups=%1").arg(dialout->gr_gid)
                         : QStringLiteral("--clear-groups"));
        // What follows setpriv's own options is the command it turns into, so the exit status read
        // below is that of kt-sensor. The doctor() helper would start the program directly, as
        // root.
        args << QStringLiteral(KT_SENSOR) << QStringLiteral("doctor") << QStringLiteral("--port") << device
             << QStringLiteral("--format") << QStringLiteral("json");
        const Run run = ktrun::run(setpriv, args, ktrun::environment(m_home->path()));
        QVERIFY2(run.exitCode >= 0, qPrintable(run.err)); // it ended, within the minute
        const QJsonArray checks = QJsonDocument::fromJson(run.out.toUtf8()).object().value("checks").toArray();
        // Also catches output that is not JSON: it parses to an empty array of size 0, not 7.
        QCOMPARE(checks.size(), CheckIds.size());
        const QJsonObject check = checks.at(CheckIds.indexOf(QStringLiteral("permission"))).toObject();
        QCOMPARE(check.value("result").toString(), permission);
        // Permission is the only check expected to fail here, so it alone sets the status.
        QCOMPARE(run.exitCode, permission == QLatin1String("pass") ? 0 : 1);
        // Filled by replace() because a row may use just some of the markers. arg() fills the
        // lowest one present, so in "chmod g+rw %3" the group name would land where the device
        // belongs.
        if (!fixSays.isEmpty()) {
            const QString words = QString(fixSays)
                                      .replace(QLatin1String("%1"), groupName)
                                      .replace(QLatin1String("%2"), userName)
                                      .replace(QLatin1String("%3"), device);
            QVERIFY2(check.value("fix").toString().contains(words),
                     qPrintable(check.value("fix").toString()));
        }
        // Not opened: nothing was sent, and the line settings were not looked at.
        const QJsonObject echo = checks.at(CheckIds.indexOf(QStringLiteral("echo"))).toObject();
        QCOMPARE(echo.value("result").toString(),
                 permission == QLatin1String("pass") ? QStringLiteral("pass") : QStringLiteral("info"));
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--format csv") << QStringList{"--port", "/dev/null", "--format", "csv"};
        // Neither an option nor a setting gives a port, since the home folder is new and empty.
        QTest::newRow("no port anywhere") << QStringList{};
        QTest::newRow("a word after doctor") << QStringList{"--port", "/dev/null", "extra"};
    }

    void usage()
    {
        QFETCH(QStringList, args);
        m_home = std::make_unique<QTemporaryDir>();
        const Run run = doctor(args);
        // 2 marks a wrong command line, apart from 1 for a check that failed. Standard output
        // stays empty, so a script reading the report gets nothing rather than half of one.
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
    }
};

// The guiless form makes a QCoreApplication, which is enough for QProcess and runs without a
// display.
QTEST_GUILESS_MAIN(TestE2EDoctor)
#include "tst_e2e_doctor.moc"
