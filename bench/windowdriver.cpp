// The window side of the bench: the tool's window over the real serial backend, clicked and read
// as an operator would (buttons, menu items, the boxes' texts, the counters' labels, the log's
// rows), with counters hooked onto the link's public signals beside the window's own handler.
#include "windowdriver.h"

#include "benchwindows.h"
#include "fonts.h"
#include "messages.h"
#include "procstats.h"
#include "serialportlink.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace windowdriver {

namespace {

// Any box during a bench is a fault; keeping only a count and the last text keeps the sink from
// growing the memory it is meant to watch.
class CountingMessages : public MessageSink
{
public:
    qint64 count = 0;
    QString last;
    void showMessage(const QString &text, const QString &, MessageIcon) override
    {
        ++count;
        last = text;
    }
};

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

template <typename T> T *control(const QWidget &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control named %s", name);
    return found;
}

bool waitForExpose(QWidget &widget)
{
    QDeadlineTimer deadline(10000);
    while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    return widget.windowHandle() && widget.windowHandle()->isExposed();
}

void placeAndShow(QWidget &window)
{
    const QRect screen = window.screen()->availableGeometry();
    window.move(screen.center() - window.rect().center());
    window.show();
}

void startLoop(const QWidget &window, int periodMs)
{
    control<QLineEdit>(window, "txtTimerSet")->setText(QString::number(periodMs));
    control<QPushButton>(window, "cmdOneM")->click();
}

// The tool window and the counters the bench reads. Sent polls come from the link's tap that the
// line monitor uses too; an answer counts once the window's handler has run for it.
class Bench : public QObject
{
public:
    Bench(const QString &home, QString moisture, QString temperature)
        : serial(home), m_moisture(std::move(moisture)), m_temperature(std::move(temperature))
    {
        connect(&serial, &LineLink::dataWritten, this, [this] { ++framesWritten; });
        window = benchwindows::make(benchwindows::Kind::Tool, serial, messages, home);
        // Connected after the window's own handler, so this runs once the answer is decoded.
        connect(&serial, &LineLink::expectedArrived, this, &Bench::afterHandler);
        connect(&serial, &LineLink::lineError, this, [this] { ++lineEvents; });
        value0 = control<QLineEdit>(*window, "txtValue_0");
        value1 = control<QLineEdit>(*window, "txtValue_1");
    }

    // Shows the window and waits for its first expose. Returns whether the port is open.
    bool open()
    {
        placeAndShow(*window);
        waitForExpose(*window);
        return serial.isOpen();
    }

    void click(const char *button) { control<QPushButton>(*window, button)->click(); }

    // Waits until every poll sent has its answer, or the time is up.
    void settle(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (answers < framesWritten && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    void runFor(int ms)
    {
        QEventLoop loop;
        // A coarse timer may end a long phase up to 5 % early.
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QString counters() const
    {
        return QStringLiteral("messages=%1 line_events=%2 unexpected=%3 wrong_values=%4 lblCounter=%5 "
                              "lblErrCounter=%6 last_message=\"%7\"")
            .arg(messages.count)
            .arg(lineEvents)
            .arg(unexpected)
            .arg(wrongValues)
            .arg(control<QLabel>(*window, "lblCounter")->text(),
                 control<QLabel>(*window, "lblErrCounter")->text(), messages.last);
    }

    SerialPortLink serial;
    CountingMessages messages;
    std::unique_ptr<QWidget> window;
    QLineEdit *value0 = nullptr;
    QLineEdit *value1 = nullptr;

    qint64 framesWritten = 0;
    qint64 answers = 0;
    qint64 lineEvents = 0;
    qint64 unexpected = 0;
    qint64 wrongValues = 0;
    std::function<void()> onAnswer;

private:
    void afterHandler()
    {
        if (answers >= framesWritten) {
            ++unexpected;
            return;
        }
        ++answers;
        if (value0->text() != m_moisture || value1->text() != m_temperature)
            ++wrongValues;
        if (onAnswer)
            onAnswer();
    }

    QString m_moisture;
    QString m_temperature;
};

// Phase figures: what went out, what came back, and the memory around it.
struct Phase
{
    qint64 rssStart = 0;
    // Taken halfway: growth from here to the end is what goes on for as long as it runs.
    qint64 rssHalf = 0;
    qint64 framesStart = 0;
    qint64 answersStart = 0;
    qint64 startNs = 0;
    qint64 cpuStartNs = 0;

    void begin(const Bench &bench)
    {
        cpuStartNs = procstats::ownCpuNs();
        rssStart = procstats::residentKiB();
        rssHalf = 0;
        framesStart = bench.framesWritten;
        answersStart = bench.answers;
        startNs = procstats::monotonicNs();
    }
    QString end(const char *name, const Bench &bench) const
    {
        const qint64 elapsed = procstats::monotonicNs() - startNs;
        const qint64 cpu = procstats::ownCpuNs() - cpuStartNs;
        return QStringLiteral("phase=%1 polls=%2 answers=%3 seconds=%4 rss_start_kib=%5 rss_end_kib=%6 "
                              "rss_peak_kib=%7 cpu_ns=%8 rss_half_kib=%9 ")
                   .arg(QLatin1String(name))
                   .arg(bench.framesWritten - framesStart)
                   .arg(bench.answers - answersStart)
                   .arg(elapsed / 1e9, 0, 'f', 3)
                   .arg(rssStart)
                   .arg(procstats::residentKiB())
                   .arg(procstats::peakResidentKiB())
                   .arg(cpu)
                   .arg(rssHalf) +
               bench.counters();
    }
};

// Polls again as soon as each answer is decoded; an answer that has not come within a second is
// given up and the next poll goes out.
qint64 backToBack(Bench &bench, Phase &phase, qint64 polls, int timeoutMs)
{
    QEventLoop loop;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setInterval(timeoutMs);
    qint64 sent = 0;
    qint64 timeouts = 0;
    const auto next = [&] {
        if (sent >= polls) {
            loop.quit();
            return;
        }
        ++sent;
        if (sent == polls / 2)
            phase.rssHalf = procstats::residentKiB();
        if (sent % 10000 == 0)
            std::fprintf(stderr, "   %lld polls\n", static_cast<long long>(sent));
        watchdog.start();
        bench.click("comDoOnce");
    };
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        ++timeouts;
        next();
    });
    bench.onAnswer = [&] {
        watchdog.stop();
        // Queued, as a click would be: the handler that decoded this answer returns first.
        QMetaObject::invokeMethod(&loop, next, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(&loop, next, Qt::QueuedConnection);
    loop.exec();
    bench.onAnswer = nullptr;
    bench.settle(timeoutMs);
    return timeouts;
}

// Records when the window has been repainted after the decode, by running the update request
// itself and noting the time it returns.
class RepaintClock : public QObject
{
public:
    std::vector<qint64> *painted = nullptr;
    qint64 waiting = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest || waiting < 0 || m_inside)
            return false;
        m_inside = true;
        watched->event(event);
        m_inside = false;
        (*painted)[size_t(waiting)] = procstats::monotonicNs();
        waiting = -1;
        return true;
    }

private:
    bool m_inside = false;
};

// Notes when the window's first expose has been handled (that paints the whole window) and ends
// the event loop there.
class ExposeWatch : public QObject
{
public:
    explicit ExposeWatch(QWidget &window) : m_window(window) { qApp->installEventFilter(this); }
    qint64 shownNs = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && !m_seen && watched == m_window.windowHandle() &&
            m_window.windowHandle()->isExposed()) {
            m_seen = true;
            // Runs once the expose, with its paint, has been handled.
            QTimer::singleShot(0, this, [this] {
                shownNs = procstats::monotonicNs();
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    QWidget &m_window;
    bool m_seen = false;
};

class SilentMessages : public MessageSink
{
public:
    void showMessage(const QString &, const QString &, MessageIcon) override {}
};

// What a looping window of the side-by-side pairs shows besides itself.
enum class Extras { None, LogAndTrend };

// Opens 通讯记录 and 趋势图 from the tool window's menu items, as an operator would, and waits for
// both windows to be on screen.
bool openLogAndTrend(QWidget &window)
{
    static const struct
    {
        const char *action;
        const char *window;
    } opened[] = {{"trafficLogAction", "trafficLogWindow"}, {"trendAction", "trendWindow"}};
    for (const auto &item : opened) {
        control<QAction>(window, item.action)->trigger();
        if (!waitForExpose(*control<QWidget>(window, item.window))) {
            say(QStringLiteral("error=%1_not_shown").arg(QLatin1String(item.window)));
            return false;
        }
    }
    return true;
}

// Says "running" once the log shows rows and still stands at its last one (it follows what comes),
// or "error=..." and ends the program when it does not within a few seconds.
void reportWhenFollowing(QWidget &window)
{
    auto *table = control<QAbstractItemView>(window, "trafficTable");
    auto *checker = new QTimer(&window);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(checker, &QTimer::timeout, &window, [table, checker, waited] {
        const int rows = table->model() ? table->model()->rowCount() : 0;
        const QScrollBar *bar = table->verticalScrollBar();
        if (rows > 0 && bar->maximum() > 0) {
            checker->stop();
            if (bar->value() < bar->maximum()) {
                say(QStringLiteral("error=log_not_following"));
                QCoreApplication::exit(2);
                return;
            }
            say(QStringLiteral("running log_rows=%1").arg(rows));
        } else if (waited.elapsed() > 10000) {
            checker->stop();
            say(QStringLiteral("error=log_shows_no_rows"));
            QCoreApplication::exit(2);
        }
    });
    checker->start(100);
}

// Loops at periodMs until the bench ends the process, which it measures from outside. Nothing of
// the bench is hooked into the window here: what it costs is the window's own.
int loopUntilStopped(const QString &home, int periodMs, benchwindows::Kind kind, Extras extras)
{
    SerialPortLink serial(home);
    SilentMessages messages;
    const std::unique_ptr<QWidget> window = benchwindows::make(kind, serial, messages, home);
    placeAndShow(*window);
    waitForExpose(*window);
    if (!serial.isOpen()) {
        say(QStringLiteral("error=port_not_open"));
        return 2;
    }
    if (extras == Extras::LogAndTrend && !openLogAndTrend(*window))
        return 2;
    startLoop(*window, periodMs);
    if (extras == Extras::LogAndTrend)
        reportWhenFollowing(*window);
    else
        say(QStringLiteral("running"));
    return QApplication::exec();
}

} // namespace

int run(int argc, char *argv[], qint64 mainEnteredNs)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kt-sensor-tool"));
    useProgramFont();

    QCommandLineParser parser;
    const QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("Tool home"),
                                        QStringLiteral("DIR"));
    const QCommandLineOption pollsOption(QStringLiteral("polls"), QStringLiteral("Polls"),
                                         QStringLiteral("N"));
    const QCommandLineOption periodOption(QStringLiteral("period-ms"), QStringLiteral("Loop period"),
                                          QStringLiteral("MS"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Loop duration"),
                                           QStringLiteral("S"));
    const QCommandLineOption valuesOption(QStringLiteral("expect"),
                                          QStringLiteral("Moisture and temperature boxes, e.g. 23.45,26.00"),
                                          QStringLiteral("M,T"));
    parser.addOptions({homeOption, pollsOption, periodOption, secondsOption, valuesOption});
    parser.addPositionalArgument(QStringLiteral("role"),
                                 QStringLiteral("soak, startup, latency, loop, loop-monitor or loop-full"));
    parser.process(app);
    const QString role = parser.positionalArguments().value(0);
    const QString home = parser.value(homeOption);
    const int periodMs = parser.value(periodOption).toInt();
    const QStringList expected = parser.value(valuesOption).split(QLatin1Char(','));

    if (role == QLatin1String("loop"))
        return loopUntilStopped(home, periodMs, benchwindows::Kind::Bare, Extras::None);
    if (role == QLatin1String("loop-monitor"))
        return loopUntilStopped(home, periodMs, benchwindows::Kind::Tool, Extras::None);
    if (role == QLatin1String("loop-full"))
        return loopUntilStopped(home, periodMs, benchwindows::Kind::Tool, Extras::LogAndTrend);

    Bench bench(home, expected.value(0), expected.value(1));

    if (role == QLatin1String("startup")) {
        ExposeWatch watch(*bench.window);
        placeAndShow(*bench.window);
        app.exec();
        say(QStringLiteral("main_ns=%1 shown_ns=%2 port_open=%3 ")
                .arg(mainEnteredNs)
                .arg(watch.shownNs)
                .arg(bench.serial.isOpen() ? 1 : 0) +
            bench.counters());
        return 0;
    }

    if (!bench.open()) {
        say(QStringLiteral("error=port_not_open"));
        return 2;
    }

    if (role == QLatin1String("soak")) {
        Phase phase;
        phase.begin(bench);
        const qint64 timeouts = backToBack(bench, phase, parser.value(pollsOption).toLongLong(), 1000);
        say(phase.end("back_to_back", bench) + QStringLiteral(" timeouts=%1").arg(timeouts));

        phase.begin(bench);
        startLoop(*bench.window, periodMs);
        const int loopMs = parser.value(secondsOption).toInt() * 1000;
        bench.runFor(loopMs / 2);
        phase.rssHalf = procstats::residentKiB();
        bench.runFor(loopMs - loopMs / 2);
        bench.click("cmdStopOnce");
        bench.settle(1000);
        say(phase.end("loop", bench));
        return 0;
    }

    if (role == QLatin1String("latency")) {
        const qint64 polls = parser.value(pollsOption).toLongLong();
        std::vector<qint64> decoded(size_t(polls), 0);
        std::vector<qint64> painted(size_t(polls), 0);
        RepaintClock repaint;
        repaint.painted = &painted;
        bench.window->installEventFilter(&repaint);
        bench.window->windowHandle()->installEventFilter(&repaint);
        QEventLoop loop;
        const qint64 first = bench.answers;
        bench.onAnswer = [&] {
            const qint64 index = bench.answers - first - 1;
            if (index >= polls)
                return;
            decoded[size_t(index)] = procstats::monotonicNs();
            repaint.waiting = index;
            if (index + 1 >= polls) {
                bench.click("cmdStopOnce");
                QTimer::singleShot(300, &loop, &QEventLoop::quit);
            }
        };
        // Lost answers would keep the count from ever being reached; the bench sees them as missing.
        QTimer::singleShot(int(std::min<qint64>(polls * periodMs * 2 + 10000, 1 << 30)), &loop,
                           &QEventLoop::quit);
        startLoop(*bench.window, periodMs);
        loop.exec();
        bench.click("cmdStopOnce");
        for (size_t i = 0; i < decoded.size(); ++i)
            say(QStringLiteral("answer %1 %2").arg(decoded[i]).arg(painted[i]));
        say(QStringLiteral("phase=latency polls=%1 answers=%2 ")
                .arg(bench.framesWritten)
                .arg(bench.answers - first) +
            bench.counters());
        return 0;
    }

    say(QStringLiteral("error=unknown_role"));
    return 2;
}

} // namespace windowdriver
