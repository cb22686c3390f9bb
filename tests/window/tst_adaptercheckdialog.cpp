// 工具 → 检查串口适配器… in the tool window over the real serial backend: the dialog opens on the
// window's port, lists each check with its result, offers the fixes as text that 复制 puts on the
// clipboard, and sends nothing on a port the window has open itself. The port is the client end of
// a socat pty pair with the simulated sensor on the other end, echoing or not.
#include "adaptercheckdialog.h"
#include "adapterjudge.h"
#include "languageswitch.h"
#include "mainwindow.h"
#include "serialportlink.h"
#include "recordingmessages.h"
#include "simbench.h"
#include "skiporfail.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

Q_DECLARE_METATYPE(Language)

namespace {

const QStringList CheckIds{"device", "stable-name", "permission", "holders", "latency", "echo", "framing"};

QString resultText(const char *source)
{
    return QCoreApplication::translate("AdapterCheck", source);
}

} // namespace

class TestAdapterCheckDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (SimBench::socatPath().isEmpty())
            SKIP_OR_FAIL_UNDER_CI("socat is not installed");
    }

    void checks_data()
    {
        QTest::addColumn<QStringList>("sim");
        QTest::addColumn<bool>("openInWindow");
        QTest::addColumn<QString>("echoResult"); // the source text of the echo row's result
        QTest::addColumn<Language>("language");

        const QStringList quiet{"--baud", "9600"};
        const QStringList echoing{"--baud", "9600", "--echo"};
        QTest::newRow("COM1 closed, adapter without echo")
            << quiet << false << QStringLiteral("通过") << Language::Chinese;
        QTest::newRow("COM1 closed, adapter echoing")
            << echoing << false << QStringLiteral("未通过") << Language::Chinese;
        QTest::newRow("COM1 closed, adapter echoing, in English")
            << echoing << false << QStringLiteral("未通过") << Language::English;
        QTest::newRow("COM1 open in the window, adapter echoing")
            << echoing << true << QStringLiteral("提示") << Language::Chinese;
        QTest::newRow("COM1 open in the window, in English")
            << echoing << true << QStringLiteral("提示") << Language::English;
    }

    void checks()
    {
        QFETCH(QStringList, sim);
        QFETCH(bool, openInWindow);
        QFETCH(QString, echoResult);
        QFETCH(Language, language);
        switchTo(language);

        SimBench bench;
        QString error;
        QVERIFY2(bench.startLine(&error), qPrintable(error));
        QVERIFY2(bench.startSimulator(QStringLiteral(KT_SENSOR_SIM), sim, &error), qPrintable(error));
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("ports")));
        QVERIFY(QFile::link(bench.clientDevice(), QDir(home.path()).filePath(QStringLiteral("ports/com1"))));
        if (openInWindow) {
            QFile commSet(QDir(home.path()).filePath(QStringLiteral("comm.set")));
            QVERIFY(commSet.open(QIODevice::WriteOnly));
            commSet.write("1,9600\r\n");
        }

        SerialPortLink serial(home.path());
        RecordingMessages messages;
        MainWindow window(serial, messages, home.path());
        window.startUp();
        QCOMPARE(serial.isOpen(), openInWindow);

        auto *item = window.findChild<QAction *>(QStringLiteral("adapterCheckAction"));
        QVERIFY(item);
        QVERIFY(window.toolsMenu()->actions().contains(item));
        item->trigger();
        auto *dialog = window.findChild<AdapterCheckDialog *>(QStringLiteral("adapterCheckDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("adapterPort"))->currentText(),
                 QStringLiteral("COM1"));
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("adapterBaud"))->currentText(),
                 QStringLiteral("9600"));

        // Every control of the dialog can be found by its name.
        for (const QWidget *control : dialog->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(!control->objectName().isEmpty(), control->metaObject()->className());

        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("adapterRun")), Qt::LeftButton);
        auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("adapterChecks"));
        QStringList ids;
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            const QTreeWidgetItem *check = list->topLevelItem(row);
            ids << check->data(0, Qt::UserRole).toString();
            QCOMPARE(check->text(0), adaptercheck::checkTitle(ids.last()));
            QVERIFY(!check->text(2).isEmpty());
            // Nothing fails on a pty but the echo, and the window's own hold is no rival.
            if (ids.last() != QLatin1String("echo"))
                QVERIFY2(check->text(1) != resultText("未通过"),
                         qPrintable(ids.last() + u' ' + check->text(2)));
        }
        QCOMPARE(ids, CheckIds);
        // Every explanation is whole: its row is as tall as the text wrapped at its column's width,
        // once the title column has grown to the longest title.
        const int textMargin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            const QModelIndex detail = list->model()->index(row, 2);
            const auto needed = [&] {
                const QRect cell = list->visualRect(detail);
                return QFontMetrics(list->font())
                    .boundingRect(QRect(0, 0, cell.width() - 2 * textMargin, 10000), Qt::TextWordWrap,
                                  detail.data().toString())
                    .height();
            };
            QTRY_VERIFY2(list->visualRect(detail).height() >= needed(),
                         qPrintable(QStringLiteral("%1: %2 px for %3 px of text")
                                        .arg(detail.data().toString())
                                        .arg(list->visualRect(detail).height())
                                        .arg(needed())));
        }
        const QTreeWidgetItem *echo = list->topLevelItem(CheckIds.indexOf(QStringLiteral("echo")));
        QCOMPARE(echo->text(1), resultText(echoResult.toUtf8().constData()));

        auto *note = dialog->findChild<QLabel *>(QStringLiteral("adapterNote"));
        QCOMPARE(note->isVisible(), openInWindow);
        // The window's port is left alone: the sensor heard nothing.
        if (openInWindow)
            QVERIFY(bench.simulatorLog(QStringLiteral("rx")).isEmpty());
        else
            QVERIFY(bench.waitForLogLines({QStringLiteral("rx")}, 1, 5000));

        // The fixes, to copy: the echo's setting when it failed.
        auto *fixes = dialog->findChild<QPlainTextEdit *>(QStringLiteral("adapterFixes"));
        QVERIFY(fixes->isReadOnly());
        const bool echoFailed = echoResult == QStringLiteral("未通过");
        // It names the option by the caption the options dialog shows, without its access key.
        const QString option = QCoreApplication::translate("TrafficUi", "去除回显(&E)")
                                   .remove(QRegularExpression(QStringLiteral("\\(&.\\)$")))
                                   .remove(u'&');
        QCOMPARE(fixes->toPlainText().contains(option), echoFailed);

        // Nothing the operator reads is left in Chinese when the window speaks English.
        if (language == Language::English) {
            static const QRegularExpression han(QStringLiteral("\\p{Han}"));
            QStringList shown{dialog->windowTitle(), note->text(), fixes->toPlainText()};
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                shown << label->text();
            for (const QPushButton *button : dialog->findChildren<QPushButton *>())
                shown << button->text();
            for (int column = 0; column < list->columnCount(); ++column) {
                shown << list->headerItem()->text(column);
                for (int row = 0; row < list->topLevelItemCount(); ++row)
                    shown << list->topLevelItem(row)->text(column);
            }
            for (const QString &text : shown)
                QVERIFY2(!text.contains(han), qPrintable(text));
        }
        QApplication::clipboard()->clear();
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("adapterCopyFixes")),
                          Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), fixes->toPlainText());

        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("adapterClose")), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(serial.isOpen(), openInWindow);
        QVERIFY(messages.shown.isEmpty());
        switchTo(Language::Chinese);
    }
};

QTEST_MAIN(TestAdapterCheckDialog)
#include "tst_adaptercheckdialog.moc"
