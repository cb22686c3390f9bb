// The whole window on a real X screen (Xvfb) of a given size, driven with real pointer events
// through xdotool: on a screen smaller than the window the client area scrolls, the bars stay in
// view and the lowest button can be scrolled to and clicked; on a larger one nothing scrolls and
// every control is where the client area alone puts it. KT_SCREEN_EXPECT says which the screen is.
#include "fakelinelink.h"
#include "fonts.h"
#include "clientarea.h"
#include "operatortexts.h"
#include "recordingmessages.h"
#include "mainwindow.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int EventTimeoutMs = 20000;

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

bool pointAt(QPoint global)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

QRect globalRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

QString parentObjectName(const QWidget *w)
{
    return w->parentWidget() ? w->parentWidget()->objectName() : QString();
}

} // namespace

class TestScreen : public QObject
{
    Q_OBJECT
private:
    bool m_smallScreen = false;
    QTemporaryDir m_home;
    FakeLineLink m_serial;
    RecordingMessages m_messages;
    std::unique_ptr<MainWindow> m_window;
    QScrollArea *m_scroll = nullptr;

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        const QByteArray expect = qgetenv("KT_SCREEN_EXPECT");
        QVERIFY2(expect == "scrolls" || expect == "fixed", "KT_SCREEN_EXPECT must be scrolls or fixed");
        m_smallScreen = expect == "scrolls";
        useProgramFont();
        // Placed and sized as the program does at start.
        m_window = std::make_unique<MainWindow>(m_serial, m_messages, m_home.path());
        m_window->startUp();
        const QRect available = m_window->screen()->availableGeometry();
        m_window->fitInto(available);
        m_window->move(available.topLeft());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The client area goes into a scroll area only where it does not fit.
        m_scroll = m_window->findChild<QScrollArea *>(QStringLiteral("clientScroll"));
        QCOMPARE(m_scroll != nullptr, m_smallScreen);
    }

    void windowFitsTheScreen()
    {
        const QRect available = m_window->screen()->availableGeometry();
        QVERIFY2(available.contains(m_window->frameGeometry()),
                 qPrintable(QStringLiteral("window %1x%2 on %3x%4")
                                .arg(m_window->frameGeometry().width())
                                .arg(m_window->frameGeometry().height())
                                .arg(available.width())
                                .arg(available.height())));
        QVERIFY(available.contains(globalRect(m_window->menuBar())));
        QVERIFY(available.contains(globalRect(m_window->statusBar())));
        if (m_scroll)
            QVERIFY(m_scroll->verticalScrollBar()->isVisible());
    }

    void lowestButtonCanBeScrolledToAndClicked()
    {
        auto *lowest = m_window->client()->findChild<QPushButton *>(QStringLiteral("cmdCatalute"));
        QVERIFY(lowest);
        QWidget *viewport = m_scroll ? m_scroll->viewport() : m_window->client();
        if (m_scroll) {
            QScrollBar *bar = m_scroll->verticalScrollBar();
            // The wheel, over the client area, down to the end.
            QVERIFY(pointAt(globalRect(viewport).center()));
            for (int turn = 0; turn < 40 && bar->value() < bar->maximum(); ++turn) {
                QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("5"),
                                 QStringLiteral("5")}));
                QTest::qWait(50);
            }
            QTRY_COMPARE_WITH_TIMEOUT(bar->value(), bar->maximum(), EventTimeoutMs);
        }
        // The client area's last line is in view, and so is the button.
        auto *lastLine = m_window->client()->findChild<QWidget *>(QStringLiteral("Label4"));
        QVERIFY(globalRect(viewport).contains(globalRect(lastLine)));
        QVERIFY(globalRect(viewport).contains(globalRect(lowest)));

        // "计数参数" with the default boxes (RA = RB) refuses to divide by zero: a box proves the click.
        QVERIFY(pointAt(globalRect(lowest).center()));
        QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.texts(), QStringList{texts::divisorZero().text}, EventTimeoutMs);
    }

    void nothingMovesOnALargeScreen()
    {
        if (m_smallScreen)
            QSKIP("the screen is smaller than the window");
        ClientArea *client = m_window->client();
        QCOMPARE(m_window->centralWidget(), client);
        QCOMPARE(client->mapTo(m_window.get(), QPoint(0, 0)), QPoint(0, m_window->menuBar()->height()));
        QCOMPARE(m_window->height(),
                 m_window->menuBar()->height() + client->height() + m_window->statusBar()->height());
        // Every control where the client area alone, outside any scroll area, puts it.
        FakeLineLink serial;
        RecordingMessages messages;
        ClientArea alone(serial, messages, m_home.path());
        alone.startUp();
        alone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&alone));
        // Pairs by object name; Qt's own parts (names "qt_...") repeat from control to control.
        const QList<QWidget *> controls = client->findChildren<QWidget *>();
        const QList<QWidget *> twins = alone.findChildren<QWidget *>();
        QCOMPARE(controls.size(), twins.size());
        for (int i = 0; i < controls.size(); ++i) {
            QCOMPARE(controls[i]->objectName(), twins[i]->objectName());
            QVERIFY2(controls[i]->mapTo(client, QPoint(0, 0)) == twins[i]->mapTo(&alone, QPoint(0, 0)) &&
                         controls[i]->size() == twins[i]->size(),
                     qPrintable(QStringLiteral("%1 in %2")
                                    .arg(controls[i]->objectName(), parentObjectName(controls[i]))));
        }
    }

    void cleanupTestCase() { m_window.reset(); }
};

QTEST_MAIN(TestScreen)
#include "tst_screen.moc"
