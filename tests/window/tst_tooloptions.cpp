// The tool's options: what kt-sensor-tool.ini holds reads back as the options (missing keys as
// their defaults, a timeout out of range clamped), saving keeps the other keys of the file, and
// 工具 → 通讯选项… saves what the operator chose so that the next run starts with it.
#include "optionsdialog.h"
#include "mainwindowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

// Checks the tool's options at two levels: reading and writing the ini file directly in a
// temporary folder, and the whole window, where the menu action takes its answer from a fake
// dialog and the shell applies, announces and saves it. A function ending in _data supplies the
// rows, and the test of the same name runs once for each of them. No test hands state to another.
// The metatype declaration lets ToolOptions travel in a QVariant, which both the test columns and
// the signal spy's recorded arguments depend on.
Q_DECLARE_METATYPE(ToolOptions)

namespace {

ToolOptions optionsOf(int timeout, bool removeEcho, bool autoReconnect)
{
    ToolOptions options;
    options.answerTimeoutMs = timeout;
    options.removeEcho = removeEcho;
    options.autoReconnect = autoReconnect;
    return options;
}

// A file that cannot be opened reads as an empty array, so a contains() check on a missing file
// fails instead of passing.
QByteArray fileText(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

class TestToolOptions : public QObject
{
    Q_OBJECT
private slots:
    void readsTheIniFile_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<ToolOptions>("expected");
        QTest::newRow("no file") << QByteArray() << optionsOf(1000, false, true);
        QTest::newRow("empty group") << QByteArray("[options]\n") << optionsOf(1000, false, true);
        QTest::newRow("all three set")
            << QByteArray("[options]\nanswerTimeoutMs=250\nremoveEcho=true\nautoReconnect=false\n")
            << optionsOf(250, true, false);
        // A number outside 20 to 10000 goes to the nearer limit, so 5 becomes 20; it does not fall
        // back to the default of 1000.
        QTest::newRow("timeout 5 clamped to 20") << QByteArray("[options]\nanswerTimeoutMs=5\n")
                                                 << optionsOf(20, false, true);
        QTest::newRow("timeout 20000 clamped to 10000")
            << QByteArray("[options]\nanswerTimeoutMs=20000\n") << optionsOf(10000, false, true);
        QTest::newRow("timeout -1 clamped to 20") << QByteArray("[options]\nanswerTimeoutMs=-1\n")
                                                  << optionsOf(20, false, true);
        // Text that is no number counts as a missing key. The result is the default 1000, not the
        // 20 that a failed conversion to 0 would be clamped to.
        QTest::newRow("timeout not a number")
            << QByteArray("[options]\nanswerTimeoutMs=soon\n") << optionsOf(1000, false, true);
        QTest::newRow("booleans as 1 and 0")
            << QByteArray("[options]\nremoveEcho=1\nautoReconnect=0\n") << optionsOf(1000, true, false);
        // Neither text is a boolean, so each option keeps its own default, false for removeEcho
        // and true for autoReconnect. Because the defaults differ, reading bad text simply as
        // false would fail here.
        QTest::newRow("booleans that are neither")
            << QByteArray("[options]\nremoveEcho=maybe\nautoReconnect=\n") << optionsOf(1000, false, true);
        QTest::newRow("keys of another group ignored")
            << QByteArray("[General]\nanswerTimeoutMs=300\nremoveEcho=true\n") << optionsOf(1000, false, true);
    }
    void readsTheIniFile()
    {
        QFETCH(QByteArray, ini);
        QFETCH(ToolOptions, expected);
        QTemporaryDir home;
        // An empty text leaves the file out altogether, which is what makes the first row the
        // missing-file case. The QFile closes at the end of the block, so the text is on disk
        // before it is read back.
        if (!ini.isEmpty()) {
            QFile file(home.filePath("kt-sensor-tool.ini"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(ini);
        }
        const ToolOptions read = readToolOptions(home.path());
        QCOMPARE(read.answerTimeoutMs, expected.answerTimeoutMs);
        QCOMPARE(read.removeEcho, expected.removeEcho);
        QCOMPARE(read.autoReconnect, expected.autoReconnect);
    }

    void savingKeepsTheOtherKeys()
    {
        QTemporaryDir home;
        {
            QFile file(home.filePath("kt-sensor-tool.ini"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nlanguage=en\n[window]\nx=12\n");
        }
        QVERIFY(writeToolOptions(home.path(), optionsOf(333, true, false)));
        // QSettings maps the [General] section to keys without a group, hence the plain "language"
        // below beside "window/x".
        const QSettings ini(home.filePath("kt-sensor-tool.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value("language").toString(), QStringLiteral("en"));
        QCOMPARE(ini.value("window/x").toInt(), 12);
        QCOMPARE(readToolOptions(home.path()), optionsOf(333, true, false));
        // comm.set is another file and stays untouched by the options.
        QVERIFY(!QFile::exists(home.filePath("comm.set")));
    }

    void unwritableFileIsRefused()
    {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkdir("kt-sensor-tool.ini")); // a folder where the file should be
        QVERIFY(!writeToolOptions(home.path(), optionsOf(500, true, true)));
    }

    void theDialogSavesForTheNextRun_data()
    {
        QTest::addColumn<ToolOptions>("chosen");
        QTest::addColumn<ToolOptions>("saved");
        QTest::newRow("all changed") << optionsOf(1500, true, false) << optionsOf(1500, true, false);
        QTest::newRow("shortest timeout") << optionsOf(20, false, true) << optionsOf(20, false, true);
        // The fake dialog returns 60000 unchecked, so the limit has to be applied behind the
        // dialog as well: the signal, the file and the next run must all carry 10000.
        QTest::newRow("timeout beyond the range") << optionsOf(60000, false, true) << optionsOf(10000, false, true);
    }
    void theDialogSavesForTheNextRun()
    {
        QFETCH(ToolOptions, chosen);
        QFETCH(ToolOptions, saved);
        MainWindowFixture f("[General]\nlanguage=en\n");
        QCOMPARE(f.shell().options(), ToolOptions());
        QSignalSpy changed(&f.shell(), &TrafficShell::optionsChanged);
        f.dialogs.optionsAnswer = chosen;
        f.shell().optionsAction()->trigger();
        QCOMPARE(f.dialogs.optionsAsked, 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().value<ToolOptions>(), saved);
        QCOMPARE(readToolOptions(f.home()), saved);
        QVERIFY(fileText(toolOptionsPath(f.home())).contains("language=en"));
        QVERIFY(f.messages.shown.isEmpty());

        f.restart();
        QCOMPARE(f.shell().options(), saved);
    }

    void cancellingChangesNothing()
    {
        // With no optionsAnswer set, the fake dialog acts as cancelled; not even an ini file with
        // the defaults may appear.
        MainWindowFixture f;
        QSignalSpy changed(&f.shell(), &TrafficShell::optionsChanged);
        f.shell().optionsAction()->trigger();
        QCOMPARE(f.dialogs.optionsAsked, 1);
        QCOMPARE(changed.size(), 0);
        QVERIFY(!QFile::exists(toolOptionsPath(f.home())));
    }

    void optionsThatCannotBeSavedStillApplyAndAreReported()
    {
        MainWindowFixture f;
        // A folder with the file's name makes saving fail. The choice must still hold for this
        // run, with one message that names the file.
        QVERIFY(QDir(f.home()).mkdir("kt-sensor-tool.ini"));
        f.dialogs.optionsAnswer = optionsOf(700, true, false);
        f.shell().optionsAction()->trigger();
        QCOMPARE(f.shell().options(), optionsOf(700, true, false));
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY(f.messages.shown.first().text.contains("kt-sensor-tool.ini"));
    }

    void theDialogEditsAllThree()
    {
        OptionsDialog dialog(optionsOf(250, true, false));
        auto *timeout = dialog.findChild<QSpinBox *>("answerTimeout");
        QVERIFY(timeout);
        QCOMPARE(timeout->value(), 250);
        QCOMPARE(dialog.options(), optionsOf(250, true, false));
        timeout->setValue(5); // below the range: the box holds the shortest timeout
        // Each click flips the box from its starting state, so true and false become false and
        // true, and both boxes are shown to be read back.
        dialog.findChild<QCheckBox *>("removeEcho")->click();
        dialog.findChild<QCheckBox *>("autoReconnect")->click();
        QCOMPARE(dialog.options(), optionsOf(20, false, true));
    }

    void theMenuItemSitsInTheToolsMenu()
    {
        MainWindowFixture f;
        QVERIFY(f.window().toolsMenu()->actions().contains(f.shell().optionsAction()));
        QCOMPARE(f.shell().optionsAction()->text(), QStringLiteral("通讯选项(&O)…"));
    }
};

QTEST_MAIN(TestToolOptions)
#include "tst_tooloptions.moc"
