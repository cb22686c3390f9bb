// 查看 → 总线总览 over the fake line, as its operator sees it: the menu item, nothing sent before
// 开始, the table's cells for a sensor that answers and one that stays silent, the window's own
// loop and controls out of reach while the overview has the line and back after 停止 or closing,
// names kept for the session, a bad address list refused, and the scan's finds in the range box.
#include "busoverview.h"
#include "busoverviewtexts.h"
#include "busoverviewtools.h"
#include "busoverviewwindow.h"
#include "clientarea.h"
#include "mainwindowfixture.h"
#include "measurementtools.h"
#include "observationpanel.h"
#include "operatortexts.h"
#include "referencecrc.h"
#include "sensorscan.h"
#include "traffictexts.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

constexpr int Patience = 10000; // ms; far above what any step needs

enum Column { Address, Name, Moisture, Temperature, Outcome, Response, Requests, Failures, Hint };

// Sensors at these addresses behind the fake line, answering any read of registers from 0 with
// moisture 12.34 % and temperature 21.50 ℃ (plus the address in hundredths), after the event loop
// turns as a real line would.
class Sensors : public QObject
{
public:
    Sensors(FakeLineLink &link, QList<int> addresses) : m_link(link), m_addresses(std::move(addresses))
    {
        connect(&link, &LineLink::dataWritten, this, [this](const QByteArray &request) {
            const int address = quint8(request[0]);
            const int count = quint8(request[5]);
            if (!m_addresses.contains(address) || request[1] != 3 || count < 1 || count > 2)
                return;
            const int words[] = {1234 + address, 2150 + address};
            QByteArray answer;
            answer.append(char(address)).append(char(3)).append(char(2 * count));
            for (int i = 0; i < count; ++i)
                answer.append(char(words[i] >> 8)).append(char(words[i] & 0xFF));
            QTimer::singleShot(0, this,
                               [this, answer = withReferenceCrc(answer)] { m_link.receive(answer); });
        });
    }

private:
    FakeLineLink &m_link;
    QList<int> m_addresses;
};

class Overview
{
public:
    explicit Overview(MainWindowFixture &f)
    {
        tools = f.window().findChild<BusOverviewTools *>();
        QAction *item = nullptr;
        for (QAction *a : f.window().viewMenu()->actions())
            if (a->text() == busoverviewtexts::menuAction().translated())
                item = a;
        if (!tools || !item)
            qFatal("no 总线总览 in the view menu");
        item->trigger();
        window = tools->overviewWindow();
        table = window->findChild<QTableView *>(QStringLiteral("overviewTable"));
        window->findChild<QSpinBox *>(QStringLiteral("overviewTimeout"))->setValue(100);
        window->findChild<QSpinBox *>(QStringLiteral("overviewInterval"))->setValue(0);
    }

    QString cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return table->model()->index(row, column).data(role).toString();
    }
    int rows() const { return table->model()->rowCount(); }
    int requests(int row) const { return cell(row, Requests).toInt(); }
    QLineEdit *addresses() const
    {
        return window->findChild<QLineEdit *>(QStringLiteral("overviewAddresses"));
    }
    void click(const char *name)
    {
        auto *button = window->findChild<QPushButton *>(QLatin1String(name));
        QVERIFY2(button && button->isEnabled(), name);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    bool running() const { return tools->overview().isRunning(); }

    BusOverviewTools *tools = nullptr;
    QWidget *window = nullptr;
    QTableView *table = nullptr;
};

} // namespace

class TestBusOverviewWindow : public QObject
{
    Q_OBJECT
private slots:
    void menuItemAfterTheOtherViews()
    {
        MainWindowFixture f;
        QStringList view;
        for (QAction *a : f.window().viewMenu()->actions())
            view << a->text();
        QCOMPARE(view.last(), QStringLiteral("总线总览"));
        QVERIFY(view.indexOf(QStringLiteral("趋势图")) >= 0);
        QVERIFY(view.indexOf(QStringLiteral("通讯记录(&L)")) >= 0);

        // Opened, and left open a while with addresses in the box: nothing goes out.
        const int before = int(f.serial.written.size());
        Overview o(f);
        QVERIFY(o.window->isVisible());
        QCOMPARE(o.window->windowTitle(), QStringLiteral("总线总览"));
        o.addresses()->setText(QStringLiteral("1-3"));
        QTest::qWait(300);
        QCOMPARE(f.serial.written.size(), before);
        QCOMPARE(o.rows(), 0);
    }

    // 3 answers and 5 is silent: 3's row shows its values and 正常, 5's row the outcome of silence
    // with its hint, as a column and as the row's tooltip; both are counted.
    void tableShowsEachSensor()
    {
        MainWindowFixture f;
        Sensors sensors(f.serial, {3});
        Overview o(f);
        o.addresses()->setText(QStringLiteral("3,5"));
        o.click("startOverview");
        QVERIFY(o.running());
        QCOMPARE(o.rows(), 2);
        QVERIFY(QTest::qWaitFor([&o] { return o.requests(1) >= 2; }, Patience));
        o.click("stopOverview");
        QVERIFY(QTest::qWaitFor([&o] { return !o.running(); }, Patience));

        QCOMPARE(o.cell(0, Address), QStringLiteral("3"));
        QCOMPARE(o.cell(0, Moisture), QStringLiteral("12.37"));
        QCOMPARE(o.cell(0, Temperature), QStringLiteral("21.53"));
        QCOMPARE(o.cell(0, Outcome), traffictexts::outcomeName(modbus::Outcome::Normal));
        QVERIFY(o.cell(0, Response).toDouble() >= 0);
        QVERIFY(!o.cell(0, Response).isEmpty());
        QVERIFY(o.requests(0) >= 2);
        QCOMPARE(o.cell(0, Failures), QStringLiteral("0"));
        QCOMPARE(o.cell(0, Hint), QString());
        QCOMPARE(o.cell(0, Outcome, Qt::ToolTipRole), QString());

        QCOMPARE(o.cell(1, Address), QStringLiteral("5"));
        QCOMPARE(o.cell(1, Moisture), QString());
        QCOMPARE(o.cell(1, Outcome), traffictexts::outcomeName(modbus::Outcome::NoAnswer));
        QCOMPARE(o.cell(1, Response), QString());
        QCOMPARE(o.cell(1, Failures), o.cell(1, Requests));
        const QString hint = traffictexts::outcomeHint(modbus::Outcome::NoAnswer);
        QVERIFY(!hint.isEmpty());
        QVERIFY(o.cell(1, Hint).startsWith(hint));
        QVERIFY(o.cell(1, Address, Qt::ToolTipRole).startsWith(hint));
        QCOMPARE(o.window->findChild<QLabel *>(QStringLiteral("overviewStatus"))->text(),
                 busoverviewtexts::stopped());
        QCOMPARE(o.window->findChild<QLabel *>(QStringLiteral("overviewPort"))->text(),
                 busoverviewtexts::port(1, 9600));

        // Each request the read of registers 0 and 1 of its sensor; nothing more after 停止.
        const QByteArray to3 = withReferenceCrc(QByteArray::fromHex("030300000002"));
        const QByteArray to5 = withReferenceCrc(QByteArray::fromHex("050300000002"));
        QVERIFY(f.serial.written.contains(to3));
        QVERIFY(f.serial.written.contains(to5));
        const int written = int(f.serial.written.size());
        QTest::qWait(300);
        QCOMPARE(f.serial.written.size(), written);
    }

    // While the overview polls, the window's loop is stopped and its controls and the scan cannot
    // be reached; 停止 or closing the overview gives all of it back, the port as it was.
    void theWindowLendsItsLine_data()
    {
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("停止") << false;
        QTest::newRow("window closed") << true;
    }
    void theWindowLendsItsLine()
    {
        QFETCH(bool, byClosing);
        MainWindowFixture f;
        Sensors sensors(f.serial, {1});
        ClientArea &client = *f.window().client();
        client.observationPanel()->startLoopAt(QStringLiteral("1000"));
        QVERIFY(f.find<QTimer>(QStringLiteral("Timer2"))->isActive());
        Overview o(f);
        o.addresses()->setText(QStringLiteral("1"));
        o.click("startOverview");
        QVERIFY(!f.find<QTimer>(QStringLiteral("Timer2"))->isActive());
        QVERIFY(!client.isEnabled());
        QVERIFY(!f.window().findChild<MeasurementTools *>()->scanAction()->isEnabled());
        QVERIFY(client.state().lineLent);
        QVERIFY(QTest::qWaitFor([&o] { return o.requests(0) >= 2; }, Patience));

        if (byClosing)
            o.window->close();
        else
            o.click("stopOverview");
        QVERIFY(QTest::qWaitFor([&o] { return !o.running(); }, Patience));
        QVERIFY(client.isEnabled());
        QVERIFY(f.window().findChild<MeasurementTools *>()->scanAction()->isEnabled());
        QVERIFY(!client.state().lineLent);
        QCOMPARE(f.serial.settings().baudRate, 9600);
        QCOMPARE(f.serial.settings().port, 1);
        QVERIFY(f.serial.isOpen());
        // The window's own poll is the window's again: its answer fills the moisture box.
        f.click(QStringLiteral("comDoOnce"));
        QVERIFY(QTest::qWaitFor(
            [&f] { return f.text(QStringLiteral("txtValue_0")) == QStringLiteral("12.35"); }, Patience));
    }

    // Without its port the overview ends and gives everything back: a port that is not open is
    // told in a box, as the window's own poll tells it; an adapter pulled out during a run in the
    // overview's status line, the status bar telling the rest.
    void endsWithoutItsPort_data()
    {
        QTest::addColumn<bool>("unplugged");
        QTest::newRow("port closed") << false;
        QTest::newRow("adapter unplugged") << true;
    }
    void endsWithoutItsPort()
    {
        QFETCH(bool, unplugged);
        MainWindowFixture f;
        Sensors sensors(f.serial, {1});
        if (!unplugged)
            f.serial.close();
        Overview o(f);
        o.addresses()->setText(QStringLiteral("1"));
        o.click("startOverview");
        if (unplugged) {
            QVERIFY(QTest::qWaitFor([&o] { return o.requests(0) >= 1; }, Patience));
            f.serial.unplug();
        }
        QVERIFY(QTest::qWaitFor([&o] { return !o.running(); }, Patience));
        QCOMPARE(f.messages.texts(), unplugged ? QStringList{} : QStringList{texts::closedPort().text});
        QCOMPARE(o.window->findChild<QLabel *>(QStringLiteral("overviewStatus"))->text(),
                 unplugged ? busoverviewtexts::portLost() : busoverviewtexts::stopped());
        QVERIFY(f.window().client()->isEnabled());
        QVERIFY(!f.window().client()->state().lineLent);
        QVERIFY(o.window->findChild<QPushButton *>(QStringLiteral("startOverview"))->isEnabled());
    }

    // Names are the operator's for the session: a second 开始 starts the figures afresh and keeps them.
    void namesKeptCountsAfresh()
    {
        MainWindowFixture f;
        Sensors sensors(f.serial, {2, 4});
        Overview o(f);
        o.addresses()->setText(QStringLiteral("2,4"));
        o.click("startOverview");
        QVERIFY(QTest::qWaitFor([&o] { return o.requests(1) >= 3; }, Patience));
        QVERIFY(o.table->model()->setData(o.table->model()->index(1, Name), QStringLiteral("北坡 3 号")));
        o.click("stopOverview");
        QVERIFY(QTest::qWaitFor([&o] { return !o.running(); }, Patience));

        o.addresses()->setText(QStringLiteral("4,6"));
        o.click("startOverview");
        QCOMPARE(o.cell(0, Address), QStringLiteral("4"));
        QCOMPARE(o.cell(0, Name), QStringLiteral("北坡 3 号"));
        QCOMPARE(o.cell(1, Name), QString());
        QVERIFY(o.requests(0) <= 1);
        o.click("stopOverview");
        QVERIFY(QTest::qWaitFor([&o] { return !o.running(); }, Patience));
    }

    void badAddressListRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("248 beyond the last") << QStringLiteral("1-248");
        QTest::newRow("3 twice") << QStringLiteral("1-4,3");
        QTest::newRow("words") << QStringLiteral("all");
    }
    void badAddressListRefused()
    {
        QFETCH(QString, text);
        MainWindowFixture f;
        const int before = int(f.serial.written.size());
        Overview o(f);
        o.addresses()->setText(text);
        o.click("startOverview");
        QVERIFY(!o.running());
        QCOMPARE(f.messages.texts(), QStringList{busoverviewtexts::badAddresses(text).text});
        QVERIFY(f.window().client()->isEnabled());
        QTest::qWait(100);
        QCOMPARE(f.serial.written.size(), before);
    }

    // A scan that found sensors fills the range box, whether the overview was open before or after.
    void scanFindsFillTheBox()
    {
        MainWindowFixture f;
        Sensors sensors(f.serial, {2, 3, 4, 9});
        auto *tools = f.window().findChild<MeasurementTools *>();
        QSignalSpy ended(&tools->scan(), &SensorScan::finished);
        tools->scan().setAnswerTimeout(50);
        QVERIFY(tools->scan().scanAddresses(9600, 1, 10));
        QVERIFY(ended.wait(Patience));
        Overview o(f);
        QCOMPARE(o.addresses()->text(), QStringLiteral("2-4,9"));

        QVERIFY(tools->scan().scanAddresses(9600, 8, 10));
        QVERIFY(ended.wait(Patience));
        QCOMPARE(o.addresses()->text(), QStringLiteral("9"));
        // A scan that finds nothing leaves the box as it was.
        QVERIFY(tools->scan().scanAddresses(9600, 5, 6));
        QVERIFY(ended.wait(Patience));
        QCOMPARE(o.addresses()->text(), QStringLiteral("9"));
    }
};

QTEST_MAIN(TestBusOverviewWindow)
#include "tst_busoverviewwindow.moc"
