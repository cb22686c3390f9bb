// A port that comes back by itself, end to end: the whole socat pair goes away under a running
// loop, as a USB adapter that drops off the bus, and a new pair appears at the same link path with
// the simulated sensor restarted on it. The window reopens COM1 within a few seconds and the loop's
// answers resume; nothing spins while it waits, and no box stops the loop meanwhile.
#include "e2efixture.h"
#include "portreconnect.h"
#include "serialportlink.h"
#include "skiporfail.h"

#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <memory>

class TestE2EReconnect : public QObject
{
    Q_OBJECT
private:
    static constexpr int Patience = 10000; // ms; the reopen needs about one look, once a second

    // Events since the first `from` that carried the poll's answer.
    static int answersSince(const E2EFixture &f, int from)
    {
        int answers = 0;
        for (int i = from; i < f.seen().size(); ++i) {
            const SeenEvent &seen = f.seen().at(i);
            if (!seen.error && seen.received == QStringLiteral(" 01 03 04 09 29 0A 28 2E D9"))
                ++answers;
        }
        return answers;
    }

private slots:
    void init()
    {
        if (!E2EFixture::haveSocat())
            SKIP_OR_FAIL_UNDER_CI("socat is not installed");
    }

    void pairGoneAndBackWhileLooping()
    {
        E2EFixture f;
        QString error;
        QVERIFY2(f.start({}, &error), qPrintable(error));
        PortReconnect reconnect(f.serial(), *f.window().portPanel(), f.window());
        QCOMPARE(reconnect.lookInterval(), 1000);
        f.type("txtTimerSet", "100");
        f.click("cmdOneM");
        QTRY_VERIFY_WITH_TIMEOUT(answersSince(f, 0) >= 3, Patience);

        // The pair goes away: the port is closed under the loop and looked for.
        int exitCode = 0;
        QProcess::ExitStatus status = QProcess::NormalExit;
        QVERIFY(f.bench().stopSimulator(SIGKILL, &exitCode, &status));
        f.bench().stopLine();
        QTRY_VERIFY_WITH_TIMEOUT(reconnect.isWatching(), Patience);
        QVERIFY(!f.serial().isOpen());
        QVERIFY(!QFileInfo::exists(f.bench().clientDevice()));
        // While it is gone: no spinning, and the loop waits without a box that would hold an
        // unattended station.
        const double share = E2EFixture::cpuShareOver(1500);
        QVERIFY2(share < 0.3, qPrintable(QStringLiteral("CPU share %1 while the device was gone").arg(share)));
        QVERIFY(!f.serial().isOpen());
        QVERIFY(!f.state().portReady);
        QCOMPARE(f.messages.texts(), QStringList());

        // A new pair at the same link path, the sensor restarted on it.
        const int txBefore = int(f.simLog("tx").size());
        const int seenBefore = int(f.seen().size());
        QVERIFY2(f.bench().startLine(&error), qPrintable(error));
        QVERIFY2(f.bench().startSimulator(E2EFixture::simulatorProgram(), {}, &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(f.serial().isOpen(), Patience);
        QVERIFY(!reconnect.isWatching());
        QCOMPARE(f.serial().settings().port, qint16(1));
        QCOMPARE(f.serial().settings().baudRate, 9600);
        QVERIFY(f.state().portReady);

        // The loop's answers resume, with no further box.
        QTRY_VERIFY_WITH_TIMEOUT(answersSince(f, seenBefore) >= 3, Patience);
        QVERIFY(f.simLog("tx").size() >= txBefore + 3);
        QCOMPARE(f.messages.texts(), QStringList());
        f.click("cmdStopOnce");
        const double idle = E2EFixture::cpuShareOver(500);
        QVERIFY2(idle < 0.3, qPrintable(QStringLiteral("CPU share %1 once back and stopped").arg(idle)));
    }
};

QTEST_MAIN(TestE2EReconnect)
#include "tst_e2e_reconnect.moc"
