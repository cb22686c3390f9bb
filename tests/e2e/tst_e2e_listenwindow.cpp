// 工具 → 总线监听 beside a master on a bus: the tool window over its fake line, three ptys joined as
// one pair of wires (PtyBus), the simulated sensor on one, kt-sensor read as the site's master on
// another, the listener window on the third. Its rows (the 通讯记录's view), its per-address table
// and its saved capture are checked against what the master traced and the sensor logged; the
// window's own port is refused while the window has it open; nothing reaches the wires from it.
#include "languageswitch.h"
#include "listenbed.h"
#include "listentexts.h"
#include "listenwindow.h"
#include "mainwindowfixture.h"
#include "portmap.h"
#include "ptybus.h"
#include "trafficrow.h"
#include "traffictexts.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <memory>

namespace {

using listenbed::PatienceMs;

// The master's words for an outcome, and the outcome they name.
modbus::Outcome outcomeOf(const QString &words)
{
    static const QList<QPair<QString, modbus::Outcome>> names{
        {QStringLiteral("normal"), modbus::Outcome::Normal},
        {QStringLiteral("no answer"), modbus::Outcome::NoAnswer},
        {QStringLiteral("CRC error"), modbus::Outcome::WrongCrc},
        {QStringLiteral("incomplete answer"), modbus::Outcome::Incomplete},
    };
    for (const auto &[name, outcome] : names)
        if (name == words)
            return outcome;
    return modbus::Outcome::Late;
}

// Columns of the per-address table.
enum TallyColumn { Address, Requests, Answers, Normal, NoAnswer, CrcError };

// 工具 → 总线监听.
QAction *listenAction(MainWindowFixture &f)
{
    for (QAction *action : f.window().toolsMenu()->actions())
        if (action->objectName() == QLatin1String("busListenAction"))
            return action;
    return nullptr;
}

} // namespace

class TestE2EListenWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PtyBus> m_bus;
    QProcess m_sim;

    ListenWindow *openListener(MainWindowFixture &f)
    {
        QAction *item = listenAction(f);
        if (!item)
            return nullptr;
        item->trigger();
        return f.window().findChild<ListenWindow *>();
    }

    static QString cell(QAbstractItemModel *model, int row, int column)
    {
        return model->index(row, column).data().toString();
    }

private slots:
    void cleanup()
    {
        // The sensor first: the bus going away would hang its line up under it.
        listenbed::stop(m_sim);
        m_bus.reset();
    }

    void listening_data()
    {
        QTest::addColumn<QStringList>("sensor");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("polls");

        QTest::newRow("9600") << QStringList{} << 9600 << 3;
        QTest::newRow("19200, answers split 2:10") << QStringList{"--baud", "19200", "--split", "2:10"} << 19200 << 3;
        QTest::newRow("bad-crc") << QStringList{"--bad-crc"} << 9600 << 2;
        QTest::newRow("silent") << QStringList{"--drop", "1"} << 9600 << 2;
    }

    void listening()
    {
        QFETCH(QStringList, sensor);
        QFETCH(int, baud);
        QFETCH(int, polls);

        m_bus = std::make_unique<PtyBus>();
        PtyBus &bus = *m_bus;
        QString error;
        QVERIFY2(bus.start(&error), qPrintable(error));
        m_sim.start(QStringLiteral(KT_SENSOR_SIM),
                    sensor + QStringList{"--reg", "0=2345", "--reg", "1=2600", bus.device(PtyBus::End::Sensor)});
        QVERIFY(m_sim.waitForStarted(PatienceMs));
        QTRY_VERIFY_WITH_TIMEOUT(m_sim.canReadLine(), PatienceMs);
        QVERIFY(m_sim.readLine().startsWith("ready "));

        MainWindowFixture f;
        ListenWindow *window = openListener(f);
        QVERIFY(window);
        QTemporaryDir dir;
        const QString capture = dir.filePath(QStringLiteral("bus.pcap"));
        window->setPathChooser([capture](QWidget *, const QString &, const QString &) { return capture; });
        auto *port = window->findChild<QComboBox *>(QStringLiteral("listenPort"));
        auto *rate = window->findChild<QComboBox *>(QStringLiteral("listenBaud"));
        port->setEditText(bus.device(PtyBus::End::Listener));
        rate->setCurrentIndex(rate->findData(baud));
        window->findChild<QSpinBox *>(QStringLiteral("listenTimeout"))->setValue(300);
        window->startListening();
        QCOMPARE(f.messages.texts(), QStringList{});

        QProcess master;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KT_SENSOR_TOOL_HOME"), dir.path());
        master.setProcessEnvironment(env);
        master.start(QStringLiteral(KT_SENSOR),
                     {"read", "--port", bus.device(PtyBus::End::Master), "--baud", QString::number(baud), "--count",
                      QString::number(polls), "--interval", "50", "--timeout", "300", "-v"});
        // The event loop turns while the master polls, so that the window reads the line.
        QTRY_VERIFY_WITH_TIMEOUT(master.state() == QProcess::NotRunning, PatienceMs);
        const listenbed::MasterTrace trace = listenbed::masterTrace(QString::fromUtf8(master.readAllStandardError()));
        const QStringList &requests = trace.requests;
        QStringList results;
        for (const QString &words : trace.outcomes)
            results << traffictexts::outcomeName(outcomeOf(words));
        QCOMPARE(requests.size(), polls);

        // The per-address table: one address, the master's requests, the sensor's whole answers.
        QAbstractItemModel *tallies = window->findChild<QTableView *>(QStringLiteral("listenTallies"))->model();
        QTRY_COMPARE_WITH_TIMEOUT(cell(tallies, 0, Requests), QString::number(polls), PatienceMs);
        // The last request's outcome is known once its timeout passed.
        const int normal = int(results.count(traffictexts::outcomeName(modbus::Outcome::Normal)));
        const int noAnswer = int(results.count(traffictexts::outcomeName(modbus::Outcome::NoAnswer)));
        const int crc = int(results.count(traffictexts::outcomeName(modbus::Outcome::WrongCrc)));
        QTRY_COMPARE_WITH_TIMEOUT(cell(tallies, 0, Normal).toInt() + cell(tallies, 0, NoAnswer).toInt() +
                                      cell(tallies, 0, CrcError).toInt(),
                                  polls, PatienceMs);
        window->stopListening();
        QCOMPARE(tallies->rowCount(), 1);
        QCOMPARE(cell(tallies, 0, Address), QStringLiteral("1"));
        QCOMPARE(cell(tallies, 0, Answers), QString::number(normal));
        QCOMPARE(cell(tallies, 0, Normal), QString::number(normal));
        QCOMPARE(cell(tallies, 0, NoAnswer), QString::number(noAnswer));
        QCOMPARE(cell(tallies, 0, CrcError), QString::number(crc));

        // The rows: each request the master sent, sent (发), with the master's outcome.
        auto *view = window->findChild<QTableView *>(QStringLiteral("trafficTable"));
        QAbstractItemModel *rows = view->model();
        // The log inserts its rows in batches a couple of seconds apart: wait for the last one.
        const auto sentRows = [&] {
            int count = 0;
            for (int row = 0; row < rows->rowCount(); ++row)
                count += cell(rows, row, 1) == traffictexts::sentDirection();
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(sentRows(), polls, PatienceMs);
        QStringList sent, sentResults;
        for (int row = 0; row < rows->rowCount(); ++row) {
            if (cell(rows, row, 1) != traffictexts::sentDirection())
                continue;
            sent << cell(rows, row, 2);
            sentResults << cell(rows, row, 3);
        }
        QCOMPARE(sent, requests);
        QCOMPARE(sentResults, results);

        // The rows' own 另存为 CSV, as in the 通讯记录: a header, then every row.
        f.dialogs.pathAnswer = dir.filePath(QStringLiteral("rows.csv"));
        window->setLogDialogs(&f.dialogs);
        window->findChild<QPushButton *>(QStringLiteral("saveLog"))->click();
        QFile csv(f.dialogs.pathAnswer);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll().count('\n'), rows->rowCount() + 1);

        // 保存抓包…: a pcap file of every frame heard, requests and whole or broken answers.
        window->saveCapture();
        QFile file(capture);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.size() >= 24);
        quint32 linkType = 0;
        std::memcpy(&linkType, bytes.constData() + 20, 4);
        QCOMPARE(linkType, 147u);
        int packets = 0;
        for (qsizetype at = 24; at + 16 <= bytes.size(); ++packets) {
            quint32 length = 0;
            std::memcpy(&length, bytes.constData() + at + 8, 4);
            at += 16 + length;
        }
        QCOMPARE(packets, polls + normal + crc);
        QVERIFY(f.messages.texts().isEmpty());
        QCOMPARE(bus.writtenBy(PtyBus::End::Listener), QByteArray());
    }

    // The window's own port is the window's while it is open: the listener says so and opens nothing.
    void windowsOwnPort_data()
    {
        QTest::addColumn<QString>("typed"); // @n: the window's port number, @device: its device
        QTest::newRow("COMn") << QStringLiteral("COM@n");
        QTest::newRow("comn") << QStringLiteral("com@n");
        QTest::newRow("its device path") << QStringLiteral("@device");
    }

    void windowsOwnPort()
    {
        QFETCH(QString, typed);
        MainWindowFixture f;
        QVERIFY(f.serial.isOpen() || f.serial.open(PortSettings{1, 9600}));
        const int number = f.serial.settings().port;
        const QString device = portDevice(number, f.home());
        ListenWindow *window = openListener(f);
        QVERIFY(window);
        window->findChild<QComboBox *>(QStringLiteral("listenPort"))->setEditText(
            QString(typed).replace(QLatin1String("@n"), QString::number(number)).replace(QLatin1String("@device"), device));
        window->startListening();
        QCOMPARE(f.messages.texts(), QStringList{listentexts::portOfTheWindow(device).text});
        QVERIFY(window->findChild<QPushButton *>(QStringLiteral("listenStart"))->isEnabled());
    }

    // The adapter pulled out while the window listens: the status line says so, 开始 is back.
    void portGoesAway_data()
    {
        QTest::addColumn<int>("baud");
        QTest::newRow("9600") << 9600;
        QTest::newRow("19200") << 19200;
    }

    void portGoesAway()
    {
        QFETCH(int, baud);
        m_bus = std::make_unique<PtyBus>();
        QString error;
        QVERIFY2(m_bus->start(&error), qPrintable(error));
        MainWindowFixture f;
        ListenWindow *window = openListener(f);
        QVERIFY(window);
        const QString device = m_bus->device(PtyBus::End::Listener);
        window->findChild<QComboBox *>(QStringLiteral("listenPort"))->setEditText(device);
        auto *rate = window->findChild<QComboBox *>(QStringLiteral("listenBaud"));
        rate->setCurrentIndex(rate->findData(baud));
        window->startListening();
        auto *start = window->findChild<QPushButton *>(QStringLiteral("listenStart"));
        QVERIFY(!start->isEnabled());
        m_bus.reset();
        QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), PatienceMs);
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("listenStatus"))->text(), listentexts::portLost(device));
        QVERIFY(f.messages.texts().isEmpty());
    }

    // The window's texts follow a change of language, the menu item's with them.
    void language_data()
    {
        QTest::addColumn<int>("language");
        for (const LanguageRow &row : Languages)
            QTest::newRow(row.name) << int(row.language);
    }

    void language()
    {
        QFETCH(int, language);
        MainWindowFixture f;
        ListenWindow *window = openListener(f);
        QVERIFY(window);
        switchTo(Language(language));
        QCOMPARE(window->windowTitle(), listentexts::title());
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("listensOnly"))->text(), listentexts::listensOnly());
        QCOMPARE(window->findChild<QPushButton *>(QStringLiteral("saveCapture"))->text(), listentexts::saveCapture());
        QCOMPARE(window->findChild<QTableView *>(QStringLiteral("listenTallies"))->model()->headerData(Requests, Qt::Horizontal).toString(),
                 listentexts::requestsColumn());
        QAction *item = listenAction(f);
        QVERIFY(item);
        QCOMPARE(item->text(), listentexts::menuAction().translated());
        // English is not Chinese: the texts did change.
        QCOMPARE(window->windowTitle() == QStringLiteral("总线监听"), Language(language) == Language::Chinese);
        switchTo(Language::Chinese);
    }
};

QTEST_MAIN(TestE2EListenWindow)
#include "tst_e2e_listenwindow.moc"
