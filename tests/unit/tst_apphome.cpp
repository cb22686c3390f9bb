// Where the settings live and how "保存设置" writes comm.set there: the choice between the
// environment's directory, the program's and the user's, and saving into directories that take a
// new file or do not. Saves run in a child copy of this executable, which gives up root first so
// that directory and file permissions apply to it as they do to an operator.
#include "apphome.h"
#include "commsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Marks a run of this executable as the child that saves; main() looks for it before any test
// starts.
const char SaveArgument[] = "--save-comm-settings";
// The usual Linux id of the unprivileged user nobody, used here for both the user and the group.
constexpr uid_t Nobody = 65534;
constexpr int ProcessTimeoutMs = 20000;

// The child: saves 7,19200 into the directory and says by its exit code whether that worked.
int saveAsOperator(const QString &dir)
{
    // The order matters: dropping the extra groups and changing the group both need root, so
    // setuid comes last. Exit code 2 keeps a failure here apart from a refused save, which gives
    // 1. Started by an ordinary user, the child keeps its own rights.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0))
        return 2;
    return writeCommSettings(dir, {7, 19200}) ? 0 : 1;
}

// A file that cannot be opened reads as "<missing>", which differs from an existing empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Gives 0 for a missing file. The inode tells a file rewritten in place from one swapped for a new
// file, which the content cannot show.
ino_t inodeOf(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A tree built under /usr or /opt runs its tests from an installed place.
bool builtInASystemDir()
{
    // The closing slash keeps a directory such as /usrkt from counting as one under /usr.
    const QString dir = QCoreApplication::applicationDirPath();
    return dir.startsWith(QLatin1String("/usr/")) || dir.startsWith(QLatin1String("/opt/"));
}

} // namespace

class TestAppHome : public QObject
{
    Q_OBJECT
private slots:
    // The order of choice is the environment's directory, then the program's if it is a portable
    // copy, then the user's. A copy is portable when it lies outside the system directories and
    // either has comm.set beside it or can be written to.
    void chooses_data()
    {
        QTest::addColumn<bool>("environment");
        QTest::addColumn<QString>("programDir"); // under the test's root; usr/ and opt/ there are system
        QTest::addColumn<bool>("commSetBesideProgram");
        QTest::addColumn<bool>("programDirWritable");
        QTest::addColumn<QString>("expected"); // which candidate
        QTest::newRow("environment over a portable copy") << true << "kt" << true << true << "environment";
        QTest::newRow("environment over an installed copy")
            << true << "usr/bin" << false << false << "environment";
        // The settings file alone marks the copy as portable, although the directory takes no new
        // files.
        QTest::newRow("portable, comm.set beside a read-only program")
            << false << "kt" << true << false << "program";
        QTest::newRow("portable, writable program directory") << false << "kt" << false << true << "program";
        QTest::newRow("installed, read-only program directory")
            << false << "usr/bin" << false << false << "user";
        // Root can write anywhere: the directory's place, not its permissions, decides.
        QTest::newRow("installed under usr, writable (root)")
            << false << "usr/bin" << false << true << "user";
        QTest::newRow("installed under usr/local, writable (root)")
            << false << "usr/local/bin" << false << true << "user";
        QTest::newRow("installed under opt, writable (root)")
            << false << "opt/kt/bin" << false << true << "user";
        // Under a system directory neither a comm.set nor write access makes the copy portable.
        QTest::newRow("installed, comm.set root left beside it")
            << false << "usr/bin" << true << true << "user";
        // "usrkt" begins with "usr" but is a different directory, so whole path parts have to be
        // compared.
        QTest::newRow("a name that only begins like a system one")
            << false << "usrkt/bin" << false << true << "program";
    }
    void chooses()
    {
        QFETCH(bool, environment);
        QFETCH(QString, programDir);
        QFETCH(bool, commSetBesideProgram);
        QFETCH(bool, programDirWritable);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QMap<QString, QString> dirs = {
            {QStringLiteral("environment"), root.filePath(QStringLiteral("env"))},
            {QStringLiteral("program"), root.filePath(programDir)},
            {QStringLiteral("user"), root.filePath(QStringLiteral("config"))}};
        // Only the program's directory is created. The other two stay mere paths, so the choice
        // must not depend on their existing.
        QVERIFY(QDir().mkpath(dirs[QStringLiteral("program")]));
        if (commSetBesideProgram)
            writeFile(commSettingsPath(dirs[QStringLiteral("program")]), "4,9600\r\n");
        // An empty environment entry stands for a variable that is not set. The last member makes
        // usr and opt under the temporary root the system directories, so no real one is touched.
        const HomeCandidates candidates{
            environment ? dirs[QStringLiteral("environment")] : QString(),
            dirs[QStringLiteral("program")],
            dirs[QStringLiteral("user")],
            {root.filePath(QStringLiteral("usr")), root.filePath(QStringLiteral("opt"))}};
        // Writability is answered from the table instead of the disk, because a test run as root
        // would find every directory writable.
        const QString chosen = chooseAppHome(candidates, [&](const QString &dir) {
            return dir == dirs[QStringLiteral("program")] ? programDirWritable : true;
        });
        QCOMPARE(chosen, dirs[expected]);
    }

    // The real system directories and the user's directory the two programs share.
    void installedPlaces_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<bool>("system");
        QTest::newRow("/usr/bin") << "/usr/bin" << true;
        QTest::newRow("/usr/local/bin") << "/usr/local/bin" << true;
        QTest::newRow("/usr") << "/usr" << true;
        QTest::newRow("/opt/kt-sensor-tool/bin") << "/opt/kt-sensor-tool/bin" << true;
        QTest::newRow("this build's install directory") << QStringLiteral(KT_TEST_INSTALL_BINDIR) << true;
        QTest::newRow("/usrkt") << "/usrkt" << false;
        QTest::newRow("/home/operator/kt") << "/home/operator/kt" << false;
        // A tree built under /usr or /opt would make the expected false wrong, so the row is left
        // out there.
        if (!builtInASystemDir())
            QTest::newRow("this test's own directory") << QCoreApplication::applicationDirPath() << false;
    }
    void installedPlaces()
    {
        QFETCH(QString, dir);
        QFETCH(bool, system);
        QCOMPARE(isUnderAny(dir, systemProgramDirs()), system);
    }

    // Points XDG_CONFIG_HOME at a temporary directory for one comparison and then puts the old
    // value back for the tests that follow.
    void userHomeIsSharedByName()
    {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        // Whatever this process calls itself, the home is the window's.
        QCOMPARE(userHomeDir(), config.filePath(QStringLiteral("kt-sensor-tool")));
        // A null array means the variable was not set, and it is then removed again instead of
        // being left behind empty.
        if (saved.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", saved);
    }

    void writableDirectories()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(isWritableDir(root.path()));
        QVERIFY(!isWritableDir(root.filePath(QStringLiteral("not-there"))));
        // A path that exists but is no directory must be turned down too, even though the file
        // itself can be written.
        writeFile(root.filePath(QStringLiteral("a-file")), "x");
        QVERIFY(!isWritableDir(root.filePath(QStringLiteral("a-file"))));
    }

    void processHome()
    {
        if (builtInASystemDir())
            QSKIP("built under /usr or /opt, where no copy is portable");
        QTemporaryDir env;
        QVERIFY(env.isValid());
        const QByteArray saved = qgetenv("KT_SENSOR_TOOL_HOME");
        qputenv("KT_SENSOR_TOOL_HOME", QFile::encodeName(env.path()));
        // The variable wins although this test's own directory would also do; the same call after
        // it is unset shows the fallback.
        QCOMPARE(appHomeDir(), env.path());
        qunsetenv("KT_SENSOR_TOOL_HOME");
        // The test runs from its build directory, which it can write: a portable copy.
        QCOMPARE(appHomeDir(), QCoreApplication::applicationDirPath());
        if (!saved.isNull())
            qputenv("KT_SENSOR_TOOL_HOME", saved);
    }

    // Each row sets the modes of a home directory and its parent, and of any comm.set already
    // there, then says whether the save works and whether it keeps the old file.
    void saves_data()
    {
        QTest::addColumn<QString>("dirMode");    // "rw", "ro" or "missing" (under a parent)
        QTest::addColumn<QString>("parentMode"); // for "missing": "rw" or "ro"
        QTest::addColumn<QByteArray>("before");  // empty: no comm.set
        QTest::addColumn<bool>("fileWritable");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("inPlace"); // comm.set keeps its inode: written directly, not replaced
        QTest::newRow("new file in a writable directory") << "rw" << "rw" << QByteArray() << true << true << false;
        QTest::newRow("replaced whole in a writable directory")
            << "rw" << "rw" << QByteArray("4,9600\r\n") << true << true << false;
        // The directory takes no new file, so the existing one has to be written directly and
        // keeps its inode.
        QTest::newRow("read-only directory, writable comm.set")
            << "ro" << "rw" << QByteArray("4,9600\r\n") << true << true << true;
        QTest::newRow("read-only directory, read-only comm.set")
            << "ro" << "rw" << QByteArray("4,9600\r\n") << false << false << false;
        QTest::newRow("read-only directory, no comm.set") << "ro" << "rw" << QByteArray() << true << false << false;
        // The parent can be written, so saving first makes the directory and then the file in it.
        QTest::newRow("missing directory is made") << "missing" << "rw" << QByteArray() << true << true << false;
        QTest::newRow("missing directory under a read-only parent")
            << "missing" << "ro" << QByteArray() << true << false << false;
    }
    void saves()
    {
        QFETCH(QString, dirMode);
        QFETCH(QString, parentMode);
        QFETCH(QByteArray, before);
        QFETCH(bool, fileWritable);
        QFETCH(bool, saved);
        QFETCH(bool, inPlace);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // QTemporaryDir is open to its owner only; without this a child that has become nobody
        // could not get through to the directories below.
        QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
        const QString parent = root.filePath(QStringLiteral("parent"));
        const QString dir = QDir(parent).filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(dirMode == QLatin1String("missing") ? parent : dir));
        const QString path = commSettingsPath(dir);
        if (!before.isEmpty()) {
            writeFile(path, before);
            // Set after the content is written, since 0444 would stop an ordinary user from
            // writing it.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), fileWritable ? 0666 : 0444) == 0);
        }
        const ino_t inodeBefore = inodeOf(path);
        // The modes give everyone the same rights, so they bind the child whether it runs as
        // nobody or as the owner.
        auto setMode = [](const QString &d, const QString &mode) {
            return ::chmod(QFile::encodeName(d).constData(), mode == QLatin1String("ro") ? 0555 : 0777) == 0;
        };
        // Modes are tightened only once the directories and the file are in place, as a read-only
        // directory would refuse them to an ordinary user.
        QVERIFY(setMode(parent, parentMode));
        if (dirMode != QLatin1String("missing"))
            QVERIFY(setMode(dir, dirMode));

        // The save needs a process of its own because giving up root cannot be undone, and this
        // one still has to restore the modes.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(SaveArgument), dir});
        QVERIFY2(child.waitForFinished(ProcessTimeoutMs), qPrintable(child.errorString()));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() != 2, "the child could not give up root");
        // Let the temporary directory clean up whatever the case left.
        setMode(parent, QStringLiteral("rw"));
        // The child may have made this directory itself, so its presence is looked up afresh and
        // not taken from dirMode.
        if (QFileInfo(dir).isDir())
            setMode(dir, QStringLiteral("rw"));

        QCOMPARE(child.exitCode() == 0, saved);
        // After a refused save the old settings must be whole: still 4,9600 where there was a
        // file, and no file where there was none.
        QCOMPARE(readAll(path), saved ? QByteArray("7,19200\r\n") : before.isEmpty() ? QByteArray("<missing>") : before);
        // Compared only when a file existed before, since a new file has no earlier inode to
        // match.
        if (saved && !before.isEmpty())
            QCOMPARE(inodeOf(path) == inodeBefore, inPlace);
        // Nothing but comm.set is left behind.
        if (QFileInfo(dir).isDir())
            QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System),
                     QFileInfo::exists(path) ? QStringList{QStringLiteral("comm.set")} : QStringList{});
    }
};

// A hand-written main in place of the QTEST macro, so the same executable can serve as test and as
// child.
int main(int argc, char *argv[])
{
    // The child leaves here with its exit code, before any application object or test exists.
    if (argc == 3 && qstrcmp(argv[1], SaveArgument) == 0)
        return saveAsOperator(QFile::decodeName(argv[2]));
    QCoreApplication app(argc, argv);
    TestAppHome test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_apphome.moc"
