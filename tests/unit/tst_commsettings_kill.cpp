// comm.set when "保存设置" is killed part-way: a child copy of this executable saves two settings in
// turn without end and is killed at a moment that moves from round to round. Whatever the moment,
// the file must hold one whole line, the one it had before or one the child saved; once the child
// has said that a save went through, only one it saved.
#include "commsettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <array>
#include <csignal>
#include <cstdio>
#include <sys/types.h>

namespace {

const char SaverArgument[] = "--keep-saving-comm-settings";
const CommSettings Saved[2] = {{3, 19200}, {12, 4800}};
const QByteArray SavedLines[2] = {"3,19200\r\n", "12,4800\r\n"};
const QByteArray InitialLine = "4,9600\r\n";
constexpr int ProcessTimeoutMs = 10000;

// The child: says it has begun, and again once its first save has gone through, then saves until
// it is killed. A save that fails ends it normally, which the parent tells apart from being killed.
int keepSaving(const QString &dir)
{
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    if (!writeCommSettings(dir, Saved[0]))
        return 1;
    std::fputs("saved\n", stdout);
    std::fflush(stdout);
    for (int i = 1;; i ^= 1) {
        if (!writeCommSettings(dir, Saved[i]))
            return 1;
    }
}

bool waitForLine(QProcess &child)
{
    const QDeadlineTimer deadline(ProcessTimeoutMs);
    while (!child.canReadLine()) {
        if (deadline.hasExpired() || child.state() != QProcess::Running)
            return false;
        child.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

} // namespace

class TestCommSettingsKill : public QObject
{
    Q_OBJECT
private slots:
    void killedWhileSavingLeavesAWholeLine_data()
    {
        QTest::addColumn<int>("rounds");
        // The kill follows the child's "saving" line, or with afterSave its "saved" line...
        QTest::addColumn<bool>("afterSave");
        QTest::addColumn<int>("fromUs"); // ...by this much...
        QTest::addColumn<int>("toUs");   // ...up to this much, spread evenly over the rounds
        QTest::newRow("at once") << 40 << false << 0 << 0;
        QTest::newRow("within the first save") << 60 << false << 0 << 1000;
        QTest::newRow("right after the first save") << 40 << true << 0 << 0;
        QTest::newRow("within a few saves") << 50 << true << 0 << 4000;
        QTest::newRow("after many saves") << 50 << true << 4000 << 19000;
    }
    void killedWhileSavingLeavesAWholeLine()
    {
        QFETCH(int, rounds);
        QFETCH(bool, afterSave);
        QFETCH(int, fromUs);
        QFETCH(int, toUs);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString path = commSettingsPath(home.path());
        std::array<int, 3> seen{}; // initial, first saved, second saved
        for (int round = 0; round < rounds; ++round) {
            {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                QCOMPARE(file.write(InitialLine), InitialLine.size());
            }
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(SaverArgument), home.path()});
            QVERIFY2(child.waitForStarted(ProcessTimeoutMs), qPrintable(child.errorString()));
            QVERIFY2(waitForLine(child), "the child never said it had begun saving");
            QCOMPARE(child.readLine(), QByteArray("saving\n"));
            if (afterSave) {
                QVERIFY2(waitForLine(child), "the child never said its first save went through");
                QCOMPARE(child.readLine(), QByteArray("saved\n"));
            }
            // Only picks the moment of the kill; nothing waits on the child here.
            const int delayUs = rounds > 1 ? fromUs + (toUs - fromUs) * round / (rounds - 1) : fromUs;
            if (delayUs > 0)
                QThread::usleep(ulong(delayUs));
            QCOMPARE(::kill(pid_t(child.processId()), SIGKILL), 0);
            QVERIFY(child.waitForFinished(ProcessTimeoutMs));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), "comm.set is gone after the kill");
            const QByteArray bytes = file.readAll();
            const int which = bytes == InitialLine     ? 0
                              : bytes == SavedLines[0] ? 1
                              : bytes == SavedLines[1] ? 2
                                                       : -1;
            QVERIFY2(which >= 0, qPrintable(QStringLiteral("round %1, %2 us: comm.set holds \"%3\"")
                                                .arg(round)
                                                .arg(delayUs)
                                                .arg(QString::fromLatin1(bytes.toPercentEncoding()))));
            ++seen.at(size_t(which));
            // A save that said it went through has replaced the line: a save that only claimed
            // success would leave the initial line here.
            if (afterSave)
                QVERIFY2(which != 0, qPrintable(QStringLiteral("round %1, %2 us after a save: comm.set still "
                                                               "holds the line from before")
                                                    .arg(round)
                                                    .arg(delayUs)));
            // The start-up reading of the same file agrees with the bytes.
            const CommSettings read = readCommSettings(home.path());
            const CommSettings expected = which == 0 ? CommSettings{4, 9600} : Saved[which - 1];
            QCOMPARE(read.port, expected.port);
            QCOMPARE(read.baudRate, expected.baudRate);
        }
        qInfo("left behind: initial line %d, first saved %d, second saved %d", seen[0], seen[1], seen[2]);
    }
};

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], SaverArgument) == 0)
        return keepSaving(QFile::decodeName(argv[2]));
    QCoreApplication app(argc, argv);
    TestCommSettingsKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commsettings_kill.moc"
