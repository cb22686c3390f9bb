// The bus overview end to end: the window over the real serial backend on a socat pty pair, the
// simulator carrying two sensors that answer, one whose CRC is wrong, and an address with nobody
// behind it. The table shows each as it is, the failing ones are left alone after three tries while
// the others go on, every request reaches the line as the read of registers 0 and 1, and after 停止
// the window's own poll is answered again.
#include "busoverview.h"
#include "busoverviewtexts.h"
#include "busoverviewtools.h"
#include "busoverviewwindow.h"
#include "e2efixture.h"
#include "measurementtools.h"
#include "serialportlink.h"
#include "tappedmonitor.h"
#include "traffictexts.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

namespace {

constexpr int Patience = 30000; // ms; far above what any step needs
// Long enough for a loaded machine to answer over the pty pair.
constexpr int AnswerTimeoutMs = 300;

enum Column { Address, Name, Moisture, Temperature, Outcome, Response, Requests, Failures, Hint };

class Bench
{
public:
    E2EFixture f;
    std::unique_ptr<TappedMonitor> monitor;
    std::unique_ptr<MeasurementTools> tools;
    std::unique_ptr<BusOverviewTools> overview;
    QTableView *table = nullptr;

    ~Bench()
    {
        overview.reset();
        tools.reset();
    }

    bool start(const QStringList &sensors, QString *error)
    {
        const QStringList options =
            QStringList{"--peer", f.bench().clientDevice(), "--baud", QStringLiteral("9600")} + sensors;
        if (!f.start(options, error))
            return false;
        monitor = std::make_unique<TappedMonitor>(f.serial());
        tools = std::make_unique<MeasurementTools>(f.window(), f.serial(), *monitor, f.messages, nullptr);
        overview = std::make_unique<BusOverviewTools>(f.window(), f.serial(), *tools, f.messages, nullptr);
        overview->showOverview();
        BusOverviewWindow *window = overview->overviewWindow();
        window->findChild<QSpinBox *>(QStringLiteral("overviewTimeout"))->setValue(AnswerTimeoutMs);
        window->findChild<QSpinBox *>(QStringLiteral("overviewInterval"))->setValue(0);
        table = window->findChild<QTableView *>(QStringLiteral("overviewTable"));
        return true;
    }
    void click(const char *name)
    {
        auto *button = overview->overviewWindow()->findChild<QPushButton *>(QLatin1String(name));
        QVERIFY2(button && button->isEnabled(), name);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QString cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return table->model()->index(row, column).data(role).toString();
    }
    int requests(int row) const { return cell(row, Requests).toInt(); }
    int totalRequests() const
    {
        int total = 0;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            total += requests(row);
        return total;
    }
};

// The read of registers 0 and 1 as the simulator logs what it received.
QString readOf(int address)
{
    const QByteArray frame = BusOverview::request(address);
    return QString::fromLatin1(frame.toHex(' ').toUpper());
}

} // namespace

class TestE2EBusOverview : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        if (!E2EFixture::haveSocat())
            QSKIP("socat is not installed; scripts/test installs it");
    }

    void fourAddressesOnOneLine()
    {
        Bench b;
        QString error;
        QVERIFY2(
            b.start({"--sensor", "3:0=2345,1=1875", "--sensor", "5:0=1010,1=2020", "--sensor", "7:bad-crc"},
                    &error),
            qPrintable(error));
        // Opened, nothing sent yet.
        QTest::qWait(200);
        QVERIFY(b.f.simLog("rx").isEmpty());

        b.overview->overviewWindow()
            ->findChild<QLineEdit *>(QStringLiteral("overviewAddresses"))
            ->setText(QStringLiteral("3,5,7,9"));
        b.click("startOverview");
        QVERIFY(b.f.state().lineLent);
        QVERIFY(!b.f.window().isEnabled());
        // 7 and 9 fail three times and are left alone; 3 and 5 go on meanwhile, well past them.
        QVERIFY(QTest::qWaitFor(
            [&b] {
                return b.requests(3) >= 3 && b.requests(0) >= b.requests(3) + 5 &&
                       b.requests(1) >= b.requests(3) + 5;
            },
            Patience));
        b.click("stopOverview");
        QVERIFY(QTest::qWaitFor([&b] { return !b.overview->overview().isRunning(); }, Patience));

        QCOMPARE(b.cell(0, Moisture), QStringLiteral("23.45"));
        QCOMPARE(b.cell(0, Temperature), QStringLiteral("18.75"));
        QCOMPARE(b.cell(1, Moisture), QStringLiteral("10.10"));
        QCOMPARE(b.cell(1, Temperature), QStringLiteral("20.20"));
        for (const int row : {0, 1}) {
            QCOMPARE(b.cell(row, Outcome), traffictexts::outcomeName(modbus::Outcome::Normal));
            QCOMPARE(b.cell(row, Failures), QStringLiteral("0"));
            QVERIFY(b.cell(row, Response).toDouble() > 0);
            QCOMPARE(b.cell(row, Hint), QString());
        }
        const struct
        {
            int row;
            modbus::Outcome outcome;
        } failing[] = {{2, modbus::Outcome::WrongCrc}, {3, modbus::Outcome::NoAnswer}};
        for (const auto &[row, outcome] : failing) {
            QCOMPARE(b.cell(row, Outcome), traffictexts::outcomeName(outcome));
            QCOMPARE(b.cell(row, Moisture), QString());
            QCOMPARE(b.cell(row, Failures), b.cell(row, Requests));
            QCOMPARE(b.cell(row, Hint),
                     traffictexts::outcomeHint(outcome) + QLatin1Char(' ') + busoverviewtexts::backingOff());
            QCOMPARE(b.cell(row, Address, Qt::ToolTipRole), b.cell(row, Hint));
        }

        // Every request reached the line, each the read of registers 0 and 1 of a listed address.
        QTRY_COMPARE_WITH_TIMEOUT(int(b.f.simLog("rx").size()), b.totalRequests(), Patience);
        const QStringList reads{readOf(3), readOf(5), readOf(7), readOf(9)};
        for (const QString &line : b.f.simLog("rx"))
            QVERIFY2(reads.contains(line), qPrintable(line));
        QCOMPARE(b.f.simLog("rx").count(readOf(9)), b.requests(3));

        // The window took nothing of it and has its line back as it was.
        QVERIFY(b.f.seen().isEmpty());
        QVERIFY(!b.f.state().lineLent);
        QVERIFY(b.f.window().isEnabled());
        QCOMPARE(b.f.serial().settings().baudRate, 9600);
        QVERIFY(b.f.messages.shown.isEmpty());

        // The window's own poll of 3 is answered and shown.
        b.f.type(QStringLiteral("txtStationID"), QStringLiteral("3"));
        b.f.click(QStringLiteral("comDoOnce"));
        QTRY_COMPARE_WITH_TIMEOUT(b.f.seen().size(), 1, Patience);
        QCOMPARE(b.f.text(QStringLiteral("txtValue_0")), QStringLiteral("23.45"));
    }
};

QTEST_MAIN(TestE2EBusOverview)
#include "tst_e2e_busoverview.moc"
