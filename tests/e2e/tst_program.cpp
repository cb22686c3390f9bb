// The shipped program itself, as a station would run it: kt-sensor-tool started headless with its
// settings home (comm.set and the port map) against the simulated sensor, seen to open its port and
// to poll and be answered, then asked to stop with SIGTERM, which it must do cleanly; and its
// command line answering --help and --version with no display at all.
#include "simbench.h"
#include "skiporfail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestProgram : public QObject
{
    Q_OBJECT
private:
    static constexpr int Patience = 10000; // ms

    // What the process's file descriptors point at, from /proc.
    static QStringList openFiles(qint64 pid)
    {
        QStringList targets;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System))
            targets << fd.symLinkTarget();
        return targets;
    }
    static QByteArray fileBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private slots:
    // --help and --version answer where no display is, as in a station's shell or a unit file, in
    // one language: the English of kt-sensor's command line.
    void helpAndVersionWithoutADisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("output"); // a pattern for the whole of standard output
        const QString help =
            QStringLiteral("Usage: \\S*kt-sensor-tool \\[options\\]\\n"
                           "Set up and test KT7416R and KT9531R soil sensors over Modbus RTU.*\\n"
                           "\\nOptions:\\n(.*\\n)*  --start-loop <ms> +Once the window is open.*\\n(.*\\n)*");
        const QString version =
            QStringLiteral("kt-sensor-tool %1\\n").arg(QRegularExpression::escape(KT_VERSION));
        QTest::newRow("--help") << "--help" << help;
        QTest::newRow("-h") << "-h" << help;
        QTest::newRow("--help-all") << "--help-all" << help;
        QTest::newRow("--version") << "--version" << version;
        QTest::newRow("-v") << "-v" << version;
    }
    void helpAndVersionWithoutADisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, output);
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral(KT_SENSOR_TOOL), {option});
        QVERIFY2(tool.waitForFinished(Patience), qPrintable(tool.errorString()));
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QVERIFY2(tool.exitStatus() == QProcess::NormalExit, qPrintable(err));
        QVERIFY2(tool.exitCode() == 0, qPrintable(err));
        QVERIFY2(
            QRegularExpression(QStringLiteral("\\A") + output + QStringLiteral("\\z")).match(out).hasMatch(),
            qPrintable(out));
        for (const QChar c : out)
            QVERIFY2(c.unicode() < 0x80, qPrintable(QStringLiteral("not English: %1").arg(c)));
    }

    void startsPollsAndEndsOnSigterm()
    {
        if (SimBench::socatPath().isEmpty())
            SKIP_OR_FAIL_UNDER_CI("socat is not installed");
        if (!QFileInfo(QStringLiteral("/proc/self/fd")).isDir())
            QSKIP("no /proc here to see which files the program holds open");
        SimBench bench;
        QString error;
        QVERIFY2(bench.startLine(&error), qPrintable(error));
        QVERIFY2(bench.startSimulator(QStringLiteral(KT_SENSOR_SIM), {"--reg", "0=3456", "--reg", "1=-250"}, &error),
                 qPrintable(error));
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("ports")));
        QVERIFY(QFile::link(bench.clientDevice(), home.filePath(QStringLiteral("ports/com1"))));
        const QString commSet = home.filePath(QStringLiteral("comm.set"));
        {
            QFile file(commSet);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("1,9600\r\n"), 8);
        }

        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("KT_SENSOR_TOOL_HOME"), home.path());
        tool.setProcessEnvironment(environment);
        tool.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        tool.start(QStringLiteral(KT_SENSOR_TOOL), {QStringLiteral("--start-loop"), QStringLiteral("100")});
        QVERIFY2(tool.waitForStarted(Patience), qPrintable(tool.errorString()));
        const auto stopTool = qScopeGuard([&tool] {
            if (tool.state() != QProcess::NotRunning) {
                tool.kill();
                tool.waitForFinished(Patience);
            }
        });

        // COM1 maps to the client end of the pair: the program holds the pty behind it open.
        const QString pty = QFileInfo(bench.clientDevice()).canonicalFilePath();
        QVERIFY(pty.startsWith(QStringLiteral("/dev/")));
        QTRY_VERIFY_WITH_TIMEOUT(openFiles(tool.processId()).contains(pty), Patience);

        // Its loop polls with the window's start values and the sensor answers, more than once: the
        // program took the first answer and went on.
        QVERIFY2(bench.waitForLogLines({QStringLiteral("tx")}, 2, Patience), qPrintable(tool.readAllStandardError()));
        QCOMPARE(bench.simulatorLog(QStringLiteral("rx")).first(), QStringLiteral("01 03 00 00 00 02 C4 0B"));
        QCOMPARE(bench.simulatorLog(QStringLiteral("tx")).first(), QStringLiteral("01 03 04 0D 80 FF 06 38 85"));
        QCOMPARE(tool.state(), QProcess::Running);

        QCOMPARE(::kill(pid_t(tool.processId()), SIGTERM), 0);
        QVERIFY2(tool.waitForFinished(Patience), "the program did not end on SIGTERM");
        const QByteArray diagnostics = tool.readAllStandardError();
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QVERIFY2(tool.exitCode() == 0, diagnostics.constData());
        // Running and stopping changed nothing the operator saved.
        QCOMPARE(fileBytes(commSet), QByteArray("1,9600\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
