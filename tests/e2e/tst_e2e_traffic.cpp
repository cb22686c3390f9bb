// The tool window over the real QSerialPort backend and the simulated sensor misbehaving on
// purpose: after one poll the status bar names what went wrong, and the file being recorded holds
// the poll's rows with their direction, bytes and outcome.
#include "e2efixture.h"
#include "linemonitor.h"
#include "serialportlink.h"
#include "simbench.h"
#include "mainwindowfixture.h"
#include "trafficrecorder.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

namespace {

constexpr int Patience = 15000; // ms; a loaded machine may be slow, nothing is timed against it

// Line, simulator and tool window in a private home whose COM1 is the client end.
class TrafficBench : public WindowDriver
{
public:
    // The window works on the serial link, so it is destroyed before the link, and both go while
    // the home folder and the simulated line still exist.
    ~TrafficBench()
    {
        m_window.reset();
        m_serial.reset();
    }

    // Returns false with the reason in error. The line must exist before the simulator is started
    // on it, and the home folder is filled before the link and window are made from its path, so
    // the port map, saved rate and options are in place when they look.
    bool start(const QStringList &simulatorOptions, const QByteArray &ini, QString *error)
    {
        if (!m_bench.startLine(error) || !m_bench.startSimulator(E2EFixture::simulatorProgram(), simulatorOptions, error))
            return false;
        QDir(m_home.path()).mkpath(QStringLiteral("ports"));
        // Maps COM1 by a symbolic link to the client end; the folder is made first because link()
        // creates no parent directories.
        QFile::link(m_bench.clientDevice(), m_home.filePath(QStringLiteral("ports/com1")));
        QFile comm(m_home.filePath(QStringLiteral("comm.set")));
        comm.open(QIODevice::WriteOnly);
        comm.write("1,9600\r\n");
        comm.close();
        QFile options(toolOptionsPath(m_home.path()));
        options.open(QIODevice::WriteOnly);
        options.write(ini);
        options.close();

        m_serial = std::make_unique<SerialPortLink>(m_home.path());
        m_window = std::make_unique<MainWindow>(*m_serial, messages, m_home.path());
        // The shell belongs to the window, so this pointer holds only from here until the window
        // is destroyed.
        shell = m_window->findChild<TrafficShell *>();
        shell->setDialogs(&dialogs);
        drive(m_window.get());
        m_window->startUp();
        // startUp() gives no result here, so the open port is what tells that start-up worked.
        if (!m_serial->isOpen()) {
            *error = QStringLiteral("start-up did not open COM1");
            return false;
        }
        return true;
    }

    QString home() const { return m_home.path(); }
    QString status(const QString &label) const { return m_window->findChild<QLabel *>(label)->text(); }
    SimBench &bench() { return m_bench; }

    // Declared before the window, as are the dialogs, so both outlive it.
    RecordingMessages messages;
    AnsweringDialogs dialogs;
    TrafficShell *shell = nullptr;

private:
    SimBench m_bench;
    QTemporaryDir m_home;
    std::unique_ptr<SerialPortLink> m_serial;
    std::unique_ptr<MainWindow> m_window;
};

// "发 正常" for each recorded row after the header: its direction and outcome columns.
QStringList recordedRows(const QString &path, QString *header)
{
    QFile file(path);
    // An unreadable file comes back as one row naming the path, so the caller's comparison fails
    // with the reason in view.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read %1").arg(path)};
    // Splitting at the line feed leaves the carriage return on each line: the header keeps it and
    // is compared with it, while the rows lose it in trimmed().
    const QList<QByteArray> lines = file.readAll().split('\n');
    QStringList rows;
    for (int i = 0; i < lines.size(); ++i) {
        if (i == 0) {
            *header = QString::fromLatin1(lines.at(i).toHex(' ')); // the mark as bytes
            continue;
        }
        const QString line = QString::fromUtf8(lines.at(i)).trimmed();
        // The line break that ends the last row leaves one empty piece after it.
        if (line.isEmpty())
            continue;
        // Columns count from 0: time, direction, bytes, outcome. A comma in a later column cannot
        // shift these; value() gives an empty text for a missing one.
        const QStringList fields = line.split(u',');
        rows << fields.value(1) + u' ' + fields.value(3);
    }
    return rows;
}

} // namespace

class TestE2ETraffic : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        if (SimBench::socatPath().isEmpty())
            QSKIP("socat is not installed; scripts/test installs it");
    }

    // The single poll lands in exactly one counter after 发送, so the other five add up to 1 in each
    // case. The sent row carries the outcome of the whole poll, not of the write: a bad CRC marks
    // both 发 and 收.
    void outcomeShownAndRecorded_data()
    {
        QTest::addColumn<QStringList>("simulator");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("function"); // txtFunID
        QTest::addColumn<QString>("outcome");  // the status bar's last outcome starts so
        QTest::addColumn<QString>("counted");
        QTest::addColumn<QStringList>("rows"); // direction and outcome of each recorded row
        const QByteArray normal = "[options]\nanswerTimeoutMs=1000\n";
        QTest::newRow("answered") << QStringList{} << normal << "3" << "正常"
                                  << "发送 1 · 正常 1 · 无应答 0 · 校验错误 0 · 异常 0 · 其他 0"
                                  << QStringList{"发 正常", "收 正常"};
        QTest::newRow("silent: --drop 1")
            << QStringList{"--drop", "1"} << normal << "3" << "无应答："
            << "发送 1 · 正常 0 · 无应答 1 · 校验错误 0 · 异常 0 · 其他 0" << QStringList{"发 无应答"};
        QTest::newRow("wrong CRC: --bad-crc")
            << QStringList{"--bad-crc"} << normal << "3" << "校验错误："
            << "发送 1 · 正常 0 · 无应答 0 · 校验错误 1 · 异常 0 · 其他 0" << QStringList{"发 校验错误", "收 校验错误"};
        QTest::newRow("truncated: --truncate 5")
            << QStringList{"--truncate", "5"} << normal << "3" << "应答不全："
            << "发送 1 · 正常 0 · 无应答 0 · 校验错误 0 · 异常 0 · 其他 1" << QStringList{"发 应答不全", "收 应答不全"};
        QTest::newRow("stray bytes: --stray AA")
            << QStringList{"--stray", "AA"} << normal << "3" << "多余字节"
            << "发送 1 · 正常 0 · 无应答 0 · 校验错误 0 · 异常 0 · 其他 1" << QStringList{"发 多余字节", "收 多余字节"};
        QTest::newRow("exception: function 4 is unknown to the sensor")
            << QStringList{} << normal << "4" << "异常应答 01："
            << "发送 1 · 正常 0 · 无应答 0 · 校验错误 0 · 异常 1 · 其他 0" << QStringList{"发 异常应答 01", "收 异常应答 01"};
        // The poll is closed at 200 ms as 无应答 and stays counted so. The answer at 1500 ms changes
        // only the status bar's outcome and adds its own 收 row.
        QTest::newRow("late: --delay-ms 1500 past a 200 ms timeout")
            << QStringList{"--delay-ms", "1500"} << QByteArray("[options]\nanswerTimeoutMs=200\n") << "3" << "迟到应答："
            << "发送 1 · 正常 0 · 无应答 1 · 校验错误 0 · 异常 0 · 其他 0" << QStringList{"发 无应答", "收 迟到应答"};
        QTest::newRow("echo: --echo, 去除回显 off")
            << QStringList{"--echo"} << normal << "3" << "回显："
            << "发送 1 · 正常 0 · 无应答 0 · 校验错误 0 · 异常 0 · 其他 1" << QStringList{"发 回显", "收 回显", "收 回显"};
        // The same three rows as with removal off, but the poll now counts as 正常 instead of 其他.
        QTest::newRow("echo: --echo, 去除回显 on")
            << QStringList{"--echo"} << QByteArray("[options]\nremoveEcho=true\n") << "3" << "回显："
            << "发送 1 · 正常 1 · 无应答 0 · 校验错误 0 · 异常 0 · 其他 0" << QStringList{"发 回显", "收 回显", "收 回显"};
    }
    void outcomeShownAndRecorded()
    {
        QFETCH(QStringList, simulator);
        QFETCH(QByteArray, ini);
        QFETCH(QString, function);
        QFETCH(QString, outcome);
        QFETCH(QString, counted);
        QFETCH(QStringList, rows);
        TrafficBench b;
        QString error;
        QVERIFY2(b.start(QStringList{"--reg", "0=2345", "--reg", "1=2600"} + simulator, ini, &error),
                 qPrintable(error));
        const QString path = QDir(b.home()).filePath("traffic.csv");
        b.dialogs.pathAnswer = path;
        // Recording starts before the poll so that the sent row is in the file; the path must
        // already be set for the dialog to answer with.
        b.shell->recordAction()->trigger();
        QVERIFY(b.shell->recorder().isRecording());

        b.type("txtFunID", function);
        b.click("comDoOnce");
        // Both conditions are needed: in the late case the counters already match after 200 ms,
        // while the outcome turns to 迟到应答 only when the answer arrives.
        QTRY_VERIFY_WITH_TIMEOUT(b.status("lastOutcome").startsWith(outcome) && b.status("trafficCounters") == counted,
                                 Patience);
        QVERIFY(!b.shell->monitor().hasOpenTransaction());
        // Recording is stopped before the file is read back, once no poll is open that could still
        // add a row.
        b.shell->recordAction()->trigger();
        QVERIFY(!b.shell->recorder().isRecording());

        QString header;
        // This call also fills header, so it has to come before the header's comparison.
        QCOMPARE(recordedRows(path, &header), rows);
        // Compared as hex, so a missing byte order mark or carriage return shows in the failure
        // text.
        QCOMPARE(header, QString::fromLatin1(
                             QByteArray("\xEF\xBB\xBFtime,direction,bytes_hex,outcome,description,response_ms,hint\r")
                                 .toHex(' ')));
        QVERIFY(b.messages.shown.isEmpty());
    }

    // With 去除回显 the client area reads an echoing adapter's answers as if it did not echo.
    void echoRemovalReadsTheValues()
    {
        TrafficBench b;
        QString error;
        QVERIFY2(b.start({"--reg", "0=2345", "--reg", "1=2600", "--echo"}, "[options]\nremoveEcho=true\n", &error),
                 qPrintable(error));
        b.click("comDoOnce");
        // Register 0 holds hundredths: 2345 shows as 23.45. Only this box is waited for; the next
        // check relies on one answer filling both.
        QTRY_COMPARE_WITH_TIMEOUT(b.text("txtValue_0"), QStringLiteral("23.45"), Patience);
        QCOMPARE(b.text("txtValue_1"), QStringLiteral("26.00"));
    }
};

// The window is made of widgets and needs the QApplication this main creates.
QTEST_MAIN(TestE2ETraffic)
#include "tst_e2e_traffic.moc"
