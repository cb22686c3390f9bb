// kt-sensor read and kt-sensor log against network peers that misbehave on purpose
// (tests/support/badpeer.py): a device server that floods or drips, a gateway that answers under a
// stale transaction identifier, drops every connection mid-answer or promises 65535 bytes. What is
// checked is that kt-sensor stays bounded whatever the peer does: it ends in time, obeys SIGTERM,
// names the fault, and keeps its memory, its rows and its reconnects in check.
#include "ktrun.h"
#include "loggerrun.h"
#include "networkbench.h"
#include "simbench.h"
#include "skiporfail.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

// The most the logger may hold at its peak (VmHWM) while a peer floods or lies: the bound the
// logger is held to under a faulty peer. A bounded line engine keeps at most a frame of what
// arrives and counts the rest, so nothing a peer sends shows here.
constexpr qint64 PeakMemoryBoundKiB = 64 * 1024;

// kt-sensor read --timeout 1000 ends by then, with room for starting and a loaded machine.
constexpr int ReadTimeoutMs = 1000;
constexpr int ReadBoundMs = 3000;
// A stop signal is honoured within a second, whatever the peer is doing.
constexpr int SignalBoundMs = 1000;
// How long a test waits for what should take a bound's time before it kills and says so.
constexpr int GiveUpMs = 5000;
// The logger runs this long against a peer: past one reconnect (every 5 s), short of the next.
constexpr int LogRunMs = 7000;
constexpr int ReconnectSeconds = 5;
constexpr int MessagesBoundBytes = 4096;

// The resident peak of a running process in KiB, -1 when it cannot be read.
qint64 peakKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 2) + QStringLiteral(" s");
}

// The peer, started on a port of its own choosing and stopped by its process id; what it said on
// stderr (a line per connection accepted and per request read) is kept for the counts.
class BadPeer
{
public:
    ~BadPeer() { stop(); }

    bool start(const QStringList &args, QString *error)
    {
        m_process.start(NetworkBench::pythonPath(),
                        QStringList{QStringLiteral("-u"), QStringLiteral(KT_BADPEER_SCRIPT)} + args);
        const QDeadlineTimer deadline(10000);
        while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning &&
               !deadline.hasExpired())
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        m_port = quint16(m_process.readLine().trimmed().toUInt());
        if (m_port == 0)
            *error = QStringLiteral("the peer did not say its port: %1")
                         .arg(QString::fromUtf8(m_process.readAllStandardError()));
        return m_port != 0;
    }

    quint16 port() const { return m_port; }

    // Ends the peer; after this its counts are final.
    void stop()
    {
        SimBench::stop(m_process);
        m_said += m_process.readAllStandardError();
    }

    int count(const QByteArray &what) const
    {
        int n = 0;
        for (const QByteArray &line : m_said.split('\n'))
            n += line.startsWith(what + ' ') ? 1 : 0;
        return n;
    }
    int connections() const { return count("connection"); }
    int requests() const { return count("request"); }

private:
    QProcess m_process;
    QByteArray m_said;
    quint16 m_port = 0;
};

} // namespace

class TestE2EBadPeers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<BadPeer> m_peer;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<LoggerRun> m_run;

    void startPeer(const QStringList &args)
    {
        m_peer = std::make_unique<BadPeer>();
        QString error;
        QVERIFY2(m_peer->start(args, &error), qPrintable(error));
    }

    QString address(const QString &scheme) const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(m_peer->port());
    }

    void startRead(QProcess &process, const QString &scheme, int timeoutMs, const QStringList &more = {})
    {
        m_home = std::make_unique<QTemporaryDir>();
        process.setProcessEnvironment(ktrun::environment(m_home->path()));
        process.start(QStringLiteral(KT_SENSOR),
                      QStringList{QStringLiteral("read"), QStringLiteral("--port"), address(scheme),
                                  QStringLiteral("--address"), QStringLiteral("1"), QStringLiteral("--timeout"),
                                  QString::number(timeoutMs)} +
                          more);
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    }

    // Waits up to GiveUpMs for the process to end; false (and the process killed) if it did not.
    static bool ended(QProcess &process)
    {
        if (QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, GiveUpMs))
            return true;
        process.kill();
        process.waitForFinished();
        return false;
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo(NetworkBench::pythonPath()).isExecutable())
            SKIP_OR_FAIL_UNDER_CI("python3 is not installed");
        // Under AddressSanitizer freed memory waits in a quarantine (256 MB by default) before it
        // is used again, so a program that reads a flood chunk by chunk and lets each go would pass
        // the bound on the quarantine alone. A small one leaves the peak to what kt-sensor holds;
        // the children started below inherit it.
        const QByteArray asan = qgetenv("ASAN_OPTIONS");
        qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "quarantine_size_mb=8");
    }

    void cleanup()
    {
        m_run.reset();
        m_peer.reset();
        m_home.reset();
    }

    // One read against each kind of fault: it ends within its timeout and a margin, with the exit
    // status a script branches on and words that name the fault, not a wrong one.
    void read_data()
    {
        QTest::addColumn<QStringList>("peer");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("words");    // each in standard error
        QTest::addColumn<QStringList>("notWords"); // none in standard error

        // A device server that sends without end: the sensor did not answer right, but something
        // did answer.
        QTest::newRow("flood") << QStringList{"--mode", "flood"} << "tcp" << 1
                               << QStringList{"from address 1"} << QStringList{"no answer"};
        QTest::newRow("stale") << QStringList{"--mode", "stale"} << "modbus-tcp" << 1
                               << QStringList{"no answer", "with another transaction identifier set aside"}
                               << QStringList{};
        // The line went away in the middle of the answer.
        QTest::newRow("drop") << QStringList{"--mode", "drop"} << "modbus-tcp" << 3
                              << QStringList{"connection closed"} << QStringList{};
        QTest::newRow("drop rtu") << QStringList{"--mode", "drop", "--framing", "rtu"} << "tcp" << 3
                                  << QStringList{"connection closed"} << QStringList{};
        // A header no Modbus TCP ADU can have is the gateway's fault, not the wiring's.
        QTest::newRow("badheader") << QStringList{"--mode", "badheader"} << "modbus-tcp" << 3
                                   << QStringList{"Modbus TCP header", "65535"} << QStringList{"A/B wiring"};
        QTest::newRow("drip") << QStringList{"--mode", "drip"} << "tcp" << 1
                              << QStringList{"incomplete answer"} << QStringList{};
    }
    void read()
    {
        QFETCH(QStringList, peer);
        QFETCH(QString, scheme);
        QFETCH(int, exitCode);
        QFETCH(QStringList, words);
        QFETCH(QStringList, notWords);
        startPeer(peer);

        QProcess process;
        QElapsedTimer clock;
        clock.start();
        startRead(process, scheme, ReadTimeoutMs);
        QVERIFY2(ended(process),
                 qPrintable(QStringLiteral("still running after %1, killed").arg(seconds(GiveUpMs))));
        const qint64 took = clock.elapsed();
        const ktrun::Run run = ktrun::finish(process);
        QVERIFY2(took <= ReadBoundMs, qPrintable(QStringLiteral("took %1: %2").arg(seconds(took), run.err)));
        QVERIFY2(run.exitCode == exitCode,
                 qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.err)));
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        for (const QString &word : words)
            QVERIFY2(run.err.contains(word),
                     qPrintable(QStringLiteral("'%1' not in:\n%2").arg(word, run.err)));
        for (const QString &word : notWords)
            QVERIFY2(!run.err.contains(word), qPrintable(QStringLiteral("'%1' in:\n%2").arg(word, run.err)));
    }

    // A read with a long timeout, signalled while the peer floods or lies: it ends within a second
    // of SIGTERM, not at its timeout and not never. A flood ends each poll at once (nothing it can
    // send mends the answer), so there the polls go on without end until the signal.
    void readStopsOnSigterm_data()
    {
        QTest::addColumn<QStringList>("peer");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QStringList>("more");
        QTest::newRow("flood, polled without end")
            << QStringList{"--mode", "flood"} << "tcp" << QStringList{"--count", "0", "--interval", "0"};
        QTest::newRow("stale") << QStringList{"--mode", "stale"} << "modbus-tcp" << QStringList{};
    }
    void readStopsOnSigterm()
    {
        QFETCH(QStringList, peer);
        QFETCH(QString, scheme);
        QFETCH(QStringList, more);
        startPeer(peer);

        QProcess process;
        startRead(process, scheme, 60000, more);
        QTest::qWait(500);
        QVERIFY2(process.state() == QProcess::Running,
                 qPrintable(QString::fromUtf8(process.readAllStandardError())));
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY2(ended(process),
                 qPrintable(QStringLiteral("still running %1 after SIGTERM, killed").arg(seconds(GiveUpMs))));
        const qint64 took = clock.elapsed();
        QVERIFY2(took <= SignalBoundMs,
                 qPrintable(QStringLiteral("ended %1 after SIGTERM").arg(seconds(took))));
    }

    // The logger left for a while on a faulty peer, then stopped as a service manager stops it: a
    // clean and prompt end, a row per poll, a small peak, and for a peer that drops every
    // connection a reconnect every 5 s with few words, not a loop.
    void log_data()
    {
        QTest::addColumn<QStringList>("peer");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("drops");
        QTest::addColumn<QString>("dropOutcome"); // what the row of a poll whose connection dropped says
        QTest::newRow("flood") << QStringList{"--mode", "flood"} << "tcp" << false << QString();
        QTest::newRow("stale") << QStringList{"--mode", "stale"} << "modbus-tcp" << false << QString();
        // Seven bytes of a gateway's answer are its MBAP header: not one byte of the sensor's frame.
        QTest::newRow("drop") << QStringList{"--mode", "drop"} << "modbus-tcp" << true << "no_answer";
        QTest::newRow("drop rtu") << QStringList{"--mode", "drop", "--framing", "rtu"} << "tcp" << true
                                  << "incomplete";
        // A header no answer can have ends the connection as a drop does: the gateway's fault.
        QTest::newRow("badheader") << QStringList{"--mode", "badheader"} << "modbus-tcp" << true << "no_answer";
        QTest::newRow("drip") << QStringList{"--mode", "drip"} << "tcp" << false << QString();
    }
    void log()
    {
        QFETCH(QStringList, peer);
        QFETCH(QString, scheme);
        QFETCH(bool, drops);
        QFETCH(QString, dropOutcome);
        startPeer(peer);
        m_run = std::make_unique<LoggerRun>();
        QVERIFY(m_run->isValid());
        // The sensor is left alone for at most a second after three failures, so that a run of
        // a few seconds has a handful of polls.
        const QString csv = m_run->path(QStringLiteral("rows.csv"));
        QVERIFY(m_run->writeFile(QStringLiteral("site.toml"),
                                 QStringLiteral("[[bus]]\nname = \"far\"\nport = \"%1\"\ntimeout_ms = 500\n"
                                                "interval_ms = 0\nbackoff_max_ms = 1000\n"
                                                "[[bus.sensor]]\naddress = 1\nname = \"s1\"\n"
                                                "[output.csv]\npath = \"%2\"\n")
                                     .arg(address(scheme), csv)
                                     .toUtf8()));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(m_run->start(
            {QStringLiteral("log"), QStringLiteral("--config"), m_run->path(QStringLiteral("site.toml"))}));
        const qint64 pid = m_run->logger().processId();

        // Watched all along: a logger that passes the bound has failed already, and is not left to
        // take the machine's memory for the rest of the run.
        qint64 peak = 0;
        const bool cutShort = QTest::qWaitFor(
            [&] {
                peak = qMax(peak, peakKiB(pid));
                return peak > PeakMemoryBoundKiB || m_run->logger().state() == QProcess::NotRunning;
            },
            LogRunMs);
        QVERIFY2(m_run->logger().state() == QProcess::Running,
                 qPrintable(QStringLiteral("ended by itself with %1: %2")
                                .arg(m_run->logger().exitCode())
                                .arg(m_run->messages())));
        peak = qMax(peak, peakKiB(pid));
        // Said with whatever fails first, so that one run tells the whole story.
        const QString peakText = QStringLiteral("; peak %1 KiB (bound %2 KiB)%3")
                                     .arg(peak)
                                     .arg(PeakMemoryBoundKiB)
                                     .arg(cutShort ? QStringLiteral(", the run cut short") : QString());

        QElapsedTimer stopping;
        stopping.start();
        m_run->signal(SIGTERM);
        const bool stopped = m_run->logger().waitForFinished(GiveUpMs);
        const qint64 took = stopping.elapsed();
        const qint64 ran = clock.elapsed();
        QVERIFY2(stopped, qPrintable(QStringLiteral("still running %1 after SIGTERM").arg(seconds(GiveUpMs)) +
                                     peakText));
        QVERIFY2(took <= SignalBoundMs,
                 qPrintable(QStringLiteral("ended %1 after SIGTERM").arg(seconds(took)) + peakText));
        QVERIFY2(
            m_run->logger().exitStatus() == QProcess::NormalExit && m_run->logger().exitCode() == 0,
            qPrintable(QStringLiteral("exit %1: %2").arg(m_run->logger().exitCode()).arg(m_run->messages())));
        QVERIFY2(peak > 0 && peak < PeakMemoryBoundKiB, qPrintable(peakText.mid(2)));

        m_peer->stop();
        const QList<LoggedRow> rows = m_run->rows(QStringLiteral("rows.csv"));
        const QString messages = m_run->messages();
        for (const LoggedRow &row : rows) {
            QCOMPARE(row.bus, QStringLiteral("far"));
            QCOMPARE(row.address, 1);
            QVERIFY2(row.moisture.isEmpty() && row.temperature.isEmpty(), qPrintable(row.outcome));
            if (drops)
                QCOMPARE(row.outcome, dropOutcome);
            else
                QVERIFY2(row.outcome != QLatin1String("ok"), qPrintable(row.outcome));
        }
        if (!drops) {
            // Every request the peer read has its row: the poll in flight was finished and written.
            QVERIFY2(rows.size() >= 4,
                     qPrintable(QStringLiteral("%1 rows in %2").arg(rows.size()).arg(seconds(ran))));
            // The drip peer reads the next request only once its answer has dripped out.
            if (QTest::currentDataTag() != QLatin1String("drip"))
                QCOMPARE(int(rows.size()), m_peer->requests());
            return;
        }
        // Connected at the start and again 5 s on: it comes back, but not in a loop.
        const int connections = m_peer->connections();
        QVERIFY2(connections >= 2,
                 qPrintable(QStringLiteral("%1 connections in %2").arg(connections).arg(seconds(ran))));
        const double allowed = 2 + double(ran) / 1000.0 / ReconnectSeconds;
        QVERIFY2(connections <= allowed,
                 qPrintable(QStringLiteral("%1 connections in %2").arg(connections).arg(seconds(ran))));
        QVERIFY2(int(rows.size()) == connections,
                 qPrintable(QStringLiteral("%1 rows for %2 connections").arg(rows.size()).arg(connections)));
        QVERIFY2(messages.toUtf8().size() < MessagesBoundBytes,
                 qPrintable(QStringLiteral("%1 bytes of messages, the first: %2")
                                .arg(messages.toUtf8().size())
                                .arg(messages.left(600))));
        QVERIFY2(messages.contains(QStringLiteral("connecting again")), qPrintable(messages));
    }
};

QTEST_GUILESS_MAIN(TestE2EBadPeers)
#include "tst_e2e_badpeers.moc"
