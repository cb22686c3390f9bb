// The measurement tools end to end against the simulated sensor: the scan finds a sensor at its
// rate and address and reports colliding answers, stops when asked and hands its find to the
// window; the CSV recording holds exactly the answers the boxes showed; the trend saves a picture.
#include "e2efixture.h"
#include "measurementtools.h"
#include "serialportlink.h"
#include "scandialog.h"
#include "scantexts.h"
#include "sensorscan.h"
#include "tappedmonitor.h"
#include "trendwindow.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(ScanEnd)

namespace {

constexpr int Patience = 20000; // ms; far above what any step needs
// Long enough for a loaded machine to answer over the pty pair, short enough for a range scan.
constexpr int ScanTimeoutMs = 400;
const QString ReadThrough250 = QStringLiteral("FA 03 00 00 00 01 91 81");

// Answers every save dialog with the path it was given.
class ChosenPath : public SaveDialog
{
public:
    QString path;
    QString suggested;
    QString chooseSaveFile(QWidget *, const QString &, const QString &suggestedPath, const QString &) override
    {
        suggested = suggestedPath;
        return path;
    }
};

// The registers a tx log line of the simulator carries, as registers_hex writes them.
QString registersOf(const QString &txLine)
{
    const QStringList bytes = txLine.split(u' ', Qt::SkipEmptyParts);
    QStringList words;
    for (int i = 3; i + 1 < bytes.size() - 2; i += 2)
        words << bytes[i] + bytes[i + 1];
    return words.join(u' ');
}

void clickIn(QWidget *parent, const char *name)
{
    auto *button = parent->findChild<QPushButton *>(QLatin1String(name));
    QVERIFY2(button, name);
    QVERIFY2(button->isEnabled(), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

class Bench
{
public:
    E2EFixture f;
    ChosenPath saveDialog;
    std::unique_ptr<TappedMonitor> monitor;
    std::unique_ptr<MeasurementTools> tools;

    ~Bench() { tools.reset(); }

    bool start(const QStringList &options, QString *error)
    {
        if (!f.start(options, error))
            return false;
        monitor = std::make_unique<TappedMonitor>(f.serial());
        tools = std::make_unique<MeasurementTools>(f.window(), f.serial(), *monitor, f.messages, nullptr,
                                                   &saveDialog);
        return true;
    }
    QStringList peerAt(int baud, const QStringList &more = {})
    {
        return QStringList{"--peer", f.bench().clientDevice(), "--baud", QString::number(baud)} + more;
    }
    ScanDialog *openScan()
    {
        tools->openScan();
        ScanDialog *dialog = tools->scanDialog();
        dialog->findChild<QSpinBox *>(QStringLiteral("answerTimeout"))->setValue(ScanTimeoutMs);
        return dialog;
    }
    // Clicks the dialog's button and waits for the run it started to end.
    std::optional<ScanEnd> runScan(ScanDialog *dialog, const char *button)
    {
        QSignalSpy ended(&tools->scan(), &SensorScan::finished);
        clickIn(dialog, button);
        if (!ended.wait(Patience * 3))
            return std::nullopt;
        return ended.first().first().value<ScanEnd>();
    }
    static QStringList results(const ScanDialog *dialog)
    {
        QStringList rows;
        for (int i = 0; i < dialog->resultCount(); ++i)
            rows << dialog->resultText(i, 0) + u'=' + dialog->resultText(i, 1);
        return rows;
    }
    QByteArray commSet() const
    {
        QFile file(f.home() + QStringLiteral("/comm.set"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Every line of the recording, the mark taken off the first.
    static QStringList csvLines(const QString &path, bool *marked)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QByteArray bytes = file.readAll();
        *marked = bytes.startsWith("\xEF\xBB\xBF");
        if (*marked)
            bytes.remove(0, 3);
        QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
};

} // namespace

class TestE2ETools : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        if (!E2EFixture::haveSocat())
            QSKIP("socat is not installed; scripts/test installs it");
    }

    // Step one over every rate: only the sensor's own rate answers, with the sensor's address; the
    // window opened COM1 at 9600, sees none of it and is back at 9600 afterwards. 使用 then fills
    // the address box and puts the rate in force, the rate list showing it, and saves nothing: the
    // next poll is answered.
    void scanFindsTheSensorAndUsesIt_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("address");
        QTest::addColumn<QStringList>("wrongRate");
        QTest::newRow("address 7 at 14400, silent elsewhere") << 14400 << 7 << QStringList{};
        QTest::newRow("address 1 at 4800, noise elsewhere")
            << 4800 << 1 << QStringList{"--wrong-baud", "noise"};
        QTest::newRow("address 200 at 19200, noise elsewhere")
            << 19200 << 200 << QStringList{"--wrong-baud", "noise"};
    }
    void scanFindsTheSensorAndUsesIt()
    {
        QFETCH(int, baud);
        QFETCH(int, address);
        QFETCH(QStringList, wrongRate);
        Bench b;
        QString error;
        QVERIFY2(
            b.start(b.peerAt(baud, QStringList{"--address", QString::number(address)} + wrongRate), &error),
            qPrintable(error));
        const QString receivedBefore = b.f.text("txtState");

        ScanDialog *dialog = b.openScan();
        QVERIFY(dialog->isVisible());
        QCOMPARE(b.runScan(dialog, "findRates"), std::optional<ScanEnd>(ScanEnd::Completed));

        QCOMPARE(Bench::results(dialog), QStringList{QStringLiteral("%1=%2").arg(baud).arg(address)});
        QCOMPARE(b.f.simLog("rx"), QStringList(4, ReadThrough250));
        QCOMPARE(b.f.simLog("tx").size(), 1);
        // The window took nothing: no receive event, monitor, counter or light changed.
        QVERIFY(b.f.seen().isEmpty());
        QCOMPARE(b.f.text("txtState"), receivedBefore);
        QCOMPARE(b.f.text("lblErrCounter"), QStringLiteral("0"));
        QCOMPARE(b.f.serial().settings().baudRate, 9600);
        QVERIFY(!b.f.state().lineLent);

        dialog->chooseResult(0);
        clickIn(dialog, "useFound");
        QVERIFY(!dialog->isVisible());
        QCOMPARE(b.f.find<QComboBox>("Combo2")->currentText(), QString::number(baud));
        QCOMPARE(b.f.text("txtStationID"), QString::number(address));
        QCOMPARE(b.commSet(), QByteArray("1,9600\r\n"));
        QVERIFY(b.f.serial().isOpen());
        QCOMPARE(b.f.serial().settings().baudRate, baud);
        QVERIFY(b.f.messages.shown.isEmpty());

        // The next poll goes out at the found rate: the sensor, which hears other rates as noise
        // or not at all, answers it.
        b.f.click("comDoOnce");
        QTRY_COMPARE_WITH_TIMEOUT(b.f.seen().size(), 1, Patience);
        QCOMPARE(b.f.simLog("rx").size(), 5);
        QCOMPARE(b.f.simLog("tx").size(), 2);
        QCOMPARE(b.f.seen().first().received, E2EFixture::shownAs(b.f.simLog("tx").last()));
        QVERIFY(b.f.messages.shown.isEmpty());
    }

    // Three sensors on one line: their answers to 250 collide at step one, and step two finds
    // each of them by its own address.
    void scanThreeSensors()
    {
        Bench b;
        QString error;
        QVERIFY2(b.start(b.peerAt(9600, {"--sensor", "3", "--sensor", "7", "--sensor", "10"}), &error),
                 qPrintable(error));
        ScanDialog *dialog = b.openScan();
        QCOMPARE(b.runScan(dialog, "findRates"), std::optional<ScanEnd>(ScanEnd::Completed));
        QCOMPARE(Bench::results(dialog), QStringList{QStringLiteral("9600=") + scantexts::collided()});
        QCOMPARE(b.f.simLog("collide"), QStringList{"3 7 10"});
        // A collision gives no address to use.
        dialog->chooseResult(0);
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("useFound"))->isEnabled());

        // Step two is set to the rate where they collided.
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("scanRate"))->currentText(),
                 QStringLiteral("9600"));
        dialog->findChild<QSpinBox *>(QStringLiteral("lastAddress"))->setValue(12);
        QCOMPARE(b.runScan(dialog, "findAddresses"), std::optional<ScanEnd>(ScanEnd::Completed));
        QCOMPARE(Bench::results(dialog), (QStringList{"9600=3", "9600=7", "9600=10"}));
        QCOMPARE(b.f.simLog("rx").size(), 4 + 12);
        QVERIFY(b.f.seen().isEmpty());
    }

    // 停止 during a range scan: the request out finishes, nothing more goes to the sensor, and the
    // window has its line back at its own rate.
    void stopEndsTheScan()
    {
        Bench b;
        QString error;
        QVERIFY2(b.start(b.peerAt(19200), &error), qPrintable(error));
        ScanDialog *dialog = b.openScan();
        QSignalSpy ended(&b.tools->scan(), &SensorScan::finished);
        dialog->findChild<QComboBox *>(QStringLiteral("scanRate"))->setCurrentText(QStringLiteral("4800"));
        clickIn(dialog, "findAddresses");
        // The scan runs on this thread's event loop, so the wait must keep it turning.
        QTRY_VERIFY_WITH_TIMEOUT(b.f.simLog("unheard").size() >= 2, Patience);
        clickIn(dialog, "stopScan");
        QVERIFY(ended.wait(Patience));
        QCOMPARE(ended.first().first().value<ScanEnd>(), ScanEnd::Stopped);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("scanStatus"))->text(), scantexts::stopped());
        const int heard = b.f.simLog("unheard").size();
        QVERIFY(heard < SensorScan::LastAddress);
        QCOMPARE(b.tools->scan().probesDone(), heard);
        QCOMPARE(b.f.serial().settings().baudRate, 9600);
        // Two timeouts later still nothing new has reached the sensor.
        QTest::qWait(2 * ScanTimeoutMs);
        QCOMPARE(b.f.simLog("unheard").size(), heard);
        QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("findRates"))->isEnabled());
    }

    // A cyclic run recorded: one row per answer the boxes showed, in order, with the boxes' texts,
    // the address polled and the answer's registers.
    void recordingHoldsTheAnswersShown()
    {
        Bench b;
        QString error;
        QVERIFY2(b.start({"--drift", "--reg", "1=-250"}, &error), qPrintable(error));
        QTemporaryDir dir;
        b.saveDialog.path = dir.filePath(QStringLiteral("run.csv"));
        b.tools->recordAction()->trigger();
        QVERIFY(b.tools->recordAction()->isChecked());
        QVERIFY(QRegularExpression(QStringLiteral("kt-sensor-\\d{8}-\\d{6}\\.csv$"))
                    .match(b.saveDialog.suggested)
                    .hasMatch());

        b.f.type("txtTimerSet", "100");
        b.f.click("cmdOneM");
        QTRY_VERIFY_WITH_TIMEOUT(b.f.seen().size() >= 8, Patience);
        b.f.click("cmdStopOnce");
        // The answer to the last poll may still be on its way.
        QVERIFY(b.f.bench().waitForLogLines({"tx"}, b.f.simLog("rx").size(), Patience));
        QTRY_COMPARE_WITH_TIMEOUT(b.f.seen().size(), b.f.simLog("tx").size(), Patience);
        b.tools->recordAction()->trigger();
        QVERIFY(!b.tools->recordAction()->isChecked());

        bool marked = false;
        const QStringList lines = Bench::csvLines(b.saveDialog.path, &marked);
        QVERIFY(marked);
        QCOMPARE(lines.value(0), QStringLiteral("time,address,moisture_percent,temperature_c,registers_hex"));
        const QList<SeenEvent> &seen = b.f.seen();
        const QStringList tx = b.f.simLog("tx");
        QCOMPARE(lines.size() - 1, seen.size());
        const QRegularExpression iso(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));
        QString previousTime;
        for (int i = 0; i < seen.size(); ++i) {
            const QStringList fields = lines[i + 1].split(u',');
            QCOMPARE(fields.size(), 5);
            QVERIFY2(iso.match(fields[0]).hasMatch(), qPrintable(fields[0]));
            QVERIFY(fields[0] >= previousTime);
            previousTime = fields[0];
            QCOMPARE(fields[1], QStringLiteral("1"));
            QCOMPARE(fields[2], seen[i].boxes[0]);
            QCOMPARE(fields[3], seen[i].boxes[1]);
            QCOMPARE(fields[4], registersOf(tx[i]));
        }
        QVERIFY(b.f.messages.shown.isEmpty());
    }

    // A file that cannot be written: one message, the item unchecked, and the loop polls on.
    void recordingToAFileThatFails_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("folder that does not exist") << QStringLiteral("/nonexistent-kt-folder/run.csv");
        QTest::newRow("/dev/full, no room") << QStringLiteral("/dev/full");
    }
    void recordingToAFileThatFails()
    {
        QFETCH(QString, path);
        Bench b;
        QString error;
        QVERIFY2(b.start({}, &error), qPrintable(error));
        b.saveDialog.path = path;
        b.f.type("txtTimerSet", "100");
        b.f.click("cmdOneM");
        b.tools->recordAction()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(b.f.messages.shown.size(), 1, Patience);
        QVERIFY(b.f.messages.shown.first().text.contains(path));
        QCOMPARE(b.f.messages.shown.first().icon, MessageIcon::Warning);
        QVERIFY(!b.tools->recordAction()->isChecked());
        QVERIFY(!b.tools->isRecording());
        const int before = b.f.seen().size();
        QTRY_VERIFY_WITH_TIMEOUT(b.f.seen().size() >= before + 3, Patience);
        QCOMPARE(b.f.messages.shown.size(), 1);
        b.f.click("cmdStopOnce");
    }

    // 保存图片… writes a PNG of the plot with the points of a few polls in it.
    void trendSavesAPicture()
    {
        Bench b;
        QString error;
        QVERIFY2(b.start({"--drift"}, &error), qPrintable(error));
        b.tools->showTrend();
        TrendWindow *trend = b.tools->trendWindow();
        QVERIFY(trend->isVisible());
        for (int i = 1; i <= 3; ++i) {
            b.f.click("comDoOnce");
            QTRY_COMPARE_WITH_TIMEOUT(b.f.seen().size(), i, Patience);
        }
        const QList<QAbstractSeries *> lines =
            trend->findChild<QChartView *>(QStringLiteral("trendChart"))->chart()->series();
        QCOMPARE(lines.size(), 2);
        for (QAbstractSeries *line : lines)
            QTRY_COMPARE_WITH_TIMEOUT(static_cast<QLineSeries *>(line)->count(), 3, Patience);

        QTemporaryDir dir;
        b.saveDialog.path = dir.filePath(QStringLiteral("trend.png"));
        QTest::mouseClick(trend->findChild<QPushButton *>(QStringLiteral("trendSavePicture")),
                          Qt::LeftButton);
        QVERIFY(QRegularExpression(QStringLiteral("kt-sensor-trend-\\d{8}-\\d{6}\\.png$"))
                    .match(b.saveDialog.suggested)
                    .hasMatch());
        QFile file(b.saveDialog.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(8) == QByteArray("\x89PNG\r\n\x1a\n"));
        const QImage picture(b.saveDialog.path);
        QVERIFY(picture.width() >= 300 && picture.height() >= 200);
        QVERIFY(b.f.messages.shown.isEmpty());
    }
};

QTEST_MAIN(TestE2ETools)
#include "tst_e2e_tools.moc"
