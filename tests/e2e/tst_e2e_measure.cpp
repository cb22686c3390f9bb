// The measurement side end to end against the simulated sensor: one poll, the cyclic loop and its
// two counters, an answer that comes in pieces, and the line vanishing while the loop runs.
#include "e2efixture.h"
#include "operatortexts.h"
#include "serialportlink.h"
#include "sender.h"
#include "linelink.h"
#include "skiporfail.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

class TestE2EMeasure : public QObject
{
    Q_OBJECT
private:
    static constexpr int Patience = 10000; // ms; far above what any step needs

    static int number(const QString &text) { return text.toInt(); }

private slots:
    void init()
    {
        if (!E2EFixture::haveSocat())
            SKIP_OR_FAIL_UNDER_CI("socat is not installed");
    }

    void pollShowsValuesAndFrames()
    {
        E2EFixture f;
        QString error;
        QVERIFY2(f.start({"--reg", "0=3456", "--reg", "1=-250"}, &error), qPrintable(error));
        f.click("comDoOnce");
        QCOMPARE(f.text("txtCommand"), QStringLiteral("01 03 00 00 00 02 C4 0B "));
        QCOMPARE(f.light(), Light::Yellow);
        QTRY_COMPARE_WITH_TIMEOUT(f.seen().size(), 1, Patience);

        QCOMPARE(f.simLog("rx"), QStringList{"01 03 00 00 00 02 C4 0B"});
        const QStringList tx = f.simLog("tx");
        QCOMPARE(tx, QStringList{"01 03 04 0D 80 FF 06 38 85"});
        QCOMPARE(f.text("txtState"), E2EFixture::shownAs(tx.first()));
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("34.56"));
        QCOMPARE(f.text("txtValue_1"), QStringLiteral("-02.50"));
        QVERIFY(!f.seen().first().error);
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("1"));
        QCOMPARE(f.light(), Light::Connected);
        QVERIFY(f.messages.shown.isEmpty());
    }

    // lblCounter counts the loop's sending ticks, lblErrCounter every serial event; both start at
    // 1. Once every request has been answered or dropped and every answer handled, the gap
    // between them is exactly the number of answers that never came. One allowance, by design: a
    // window held up for longer than a period finds two answers waiting at once and takes both
    // in one event, which the records show as a doubled answer and which then counts once.
    void loopCountersKeepStep_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("drops");
        QTest::newRow("prompt sensor") << QStringList() << false;
        QTest::newRow("every 7th answer dropped") << QStringList{"--drop", "7"} << true;
    }
    void loopCountersKeepStep()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, drops);
        E2EFixture f;
        QString error;
        QVERIFY2(f.start(options, &error), qPrintable(error));
        f.type("txtTimerSet", "50");
        f.click("cmdOneM");
        QTRY_VERIFY_WITH_TIMEOUT(number(f.text("lblCounter")) >= 101, 60000);
        f.click("cmdStopOnce");

        const int polls = number(f.text("lblCounter")) - 1;
        QTRY_COMPARE_WITH_TIMEOUT(f.simLog("rx").size(), polls, Patience);
        QTRY_COMPARE_WITH_TIMEOUT(f.simLog("tx").size() + f.simLog("drop").size(), polls, Patience);
        const QStringList tx = f.simLog("tx");
        const int dropped = f.simLog("drop").size();
        QCOMPARE(dropped > 0, drops);
        QCOMPARE(tx.count(tx.first()), tx.size()); // one and the same answer every time
        const QString answer = E2EFixture::shownAs(tx.first());

        // Answers the window has taken so far, each event holding one or more of them whole.
        const auto taken = [&] {
            int total = 0;
            for (const SeenEvent &seen : f.seen())
                total += int(seen.received.size() / answer.size());
            return total;
        };
        QTRY_COMPARE_WITH_TIMEOUT(taken(), tx.size(), Patience);

        int merged = 0;
        for (const SeenEvent &seen : f.seen()) {
            QVERIFY(!seen.error);
            const int answers = int(seen.received.size() / answer.size());
            QVERIFY2(answers >= 1 && seen.received == answer.repeated(answers), qPrintable(seen.received));
            merged += answers - 1;
        }
        if (merged)
            qInfo("held up: %d answers arrived together with the one before", merged);
        QCOMPARE(f.state().eventCount - 1, int(f.seen().size()));
        QCOMPARE(number(f.text("lblErrCounter")), f.state().eventCount);
        QCOMPARE(number(f.text("lblCounter")) - number(f.text("lblErrCounter")), dropped + merged);
        QVERIFY(f.serial().takeArrived().isEmpty());
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("23.45"));
        QCOMPARE(f.text("txtValue_1"), QStringLiteral("26.00"));
    }

    // The sensor's answer in five pieces, each seen waiting in the input before the next one goes
    // out: the threshold holds the event back until the last byte. The simulated sensor makes each
    // answer and logs it without sending it (--drop 1); the test writes it onto the line itself, so
    // no pause between pieces has to outlast a stall of this process.
    void answerInPiecesIsDecodedOnceWhole()
    {
        E2EFixture f;
        QString error;
        QVERIFY2(f.start({"--reg", "0=3456", "--reg", "1=-250", "--drop", "1"}, &error), qPrintable(error));
        const int line = ::open(QFile::encodeName(f.bench().simulatorDevice()).constData(), O_WRONLY | O_NOCTTY);
        QVERIFY(line >= 0);
        const auto closeLine = qScopeGuard([line] { ::close(line); });
        const auto put = [line](const QByteArray &bytes) {
            return ::write(line, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
        };

        f.click("comDoOnce");
        QVERIFY(f.bench().waitForLogLines({"drop"}, 1, Patience));
        const QString made = f.simLog("drop").first();
        QCOMPARE(made, QStringLiteral("01 03 04 0D 80 FF 06 38 85"));
        const QByteArray answer = QByteArray::fromHex(made.toLatin1());
        for (qsizetype sent = 0; sent < answer.size() - 1;) {
            const QByteArray piece = answer.mid(sent, 2);
            QVERIFY(put(piece));
            sent += piece.size();
            // Below the threshold the bytes wait, and nothing has been raised.
            QTRY_COMPARE_WITH_TIMEOUT(f.arrivedSinceWrite().size(), sent, Patience);
            QVERIFY(f.seen().isEmpty());
            QCOMPARE(f.state().eventCount, 0);
        }
        QVERIFY(put(answer.right(1)));
        QTRY_COMPARE_WITH_TIMEOUT(f.seen().size(), 1, Patience);
        QCOMPARE(f.seen().first().received, E2EFixture::shownAs(made));
        QCOMPARE(f.seen().first().boxes, (QStringList{"34.56", "-02.50"}));
        QCOMPARE(f.seen().first().eventCount, 1);
        QVERIFY(f.serial().takeArrived().isEmpty());

        // The event came with the last byte, so nothing of the first answer is left to raise
        // another: the next poll is counted once and shows only its own answer.
        f.click("comDoOnce");
        QVERIFY(f.bench().waitForLogLines({"drop"}, 2, Patience));
        QVERIFY(put(answer));
        QTRY_COMPARE_WITH_TIMEOUT(f.seen().size(), 2, Patience);
        QCOMPARE(f.seen().last().eventCount, 2);
        QCOMPARE(f.seen().last().received, E2EFixture::shownAs(made));
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("2"));
    }

    void vanishingLineWhileLooping()
    {
        E2EFixture f;
        QString error;
        QVERIFY2(f.start({}, &error), qPrintable(error));
        f.type("txtTimerSet", "50");
        f.click("cmdOneM");
        QTRY_VERIFY_WITH_TIMEOUT(f.seen().size() >= 5, Patience);

        int exitCode = 0;
        QProcess::ExitStatus status = QProcess::NormalExit;
        QVERIFY(f.bench().stopSimulator(SIGKILL, &exitCode, &status));
        f.bench().stopLine();
        QTRY_COMPARE_WITH_TIMEOUT(f.seen().last().error, std::optional<LineError>(LineError::DeviceLost), Patience);

        // The loop keeps ticking over a dead line; neither it nor the port may spin.
        const double share = E2EFixture::cpuShareOver(1000);
        QVERIFY2(share < 0.3, qPrintable(QStringLiteral("CPU share %1 after the line went away").arg(share)));
        QVERIFY(!f.serial().isOpen());
        QVERIFY(!f.state().portReady);
        const int reported = f.messages.shown.size();
        QVERIFY(reported <= 1); // the loop's own tick may have found the port closed first
        const int events = f.seen().size();

        f.click("comDoOnce");
        QCOMPARE(f.messages.shown.size(), reported + 1);
        for (const RecordedMessage &message : std::as_const(f.messages.shown))
            QCOMPARE(message.text, texts::closedPort().text);
        QCOMPARE(f.light(), Light::NotConnected);
        QCOMPARE(f.seen().size(), events);
    }
};

QTEST_MAIN(TestE2EMeasure)
#include "tst_e2e_measure.moc"
