// The window side of the bench: MainWindow over the real serial backend, clicked like an operator
// would, with counters hooked in beside the window's own handler.
#include "windowdriver.h"

#include "fonts.h"
#include "mainwindow.h"
#include "messages.h"
#include "procstats.h"
#include "qseriallink.h"
#include "seriallink.h"
#include "trafficloop.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace windowdriver {

namespace {

// The real backend; only counts the frames that reach the device, which are the polls sent.
class CountingSerial : public QSerialLink
{
public:
    explicit CountingSerial(QString home) : QSerialLink(std::move(home))
    {
        // Connected before the window's handler, which takes the bytes: how many this event brought.
        connect(this, &SerialLink::expectedArrived, this, [this] { waiting = arrivedCount(); });
    }
    qint64 framesWritten = 0;
    qint64 waiting = 0;

protected:
    bool writeDevice(const QByteArray &bytes) override
    {
        ++framesWritten;
        return QSerialLink::writeDevice(bytes);
    }
};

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

// The window of the program as main() builds it, plus the counters the bench reads.
class Bench : public QObject
{
public:
    Bench(const QString &home, QString moisture, QString temperature)
        : serial(home), window(serial, messages, home), m_moisture(std::move(moisture)),
          m_temperature(std::move(temperature))
    {
        // Connected after the window's own handler, so this runs once the answer is decoded.
        connect(&serial, &SerialLink::expectedArrived, this, &Bench::afterHandler);
        connect(&serial, &SerialLink::lineError, this, [this] { ++lineEvents; });
        value0 = window.findChild<QLineEdit *>(QStringLiteral("txtValue_0"));
        value1 = window.findChild<QLineEdit *>(QStringLiteral("txtValue_1"));
    }

    // startUp() and show(), then waits for the first expose. Returns whether the port is open.
    bool open()
    {
        window.startUp();
        const QRect screen = window.screen()->availableGeometry();
        window.move(screen.center() - window.rect().center());
        window.show();
        window.installEventFilter(this);
        window.windowHandle()->installEventFilter(this);
        QDeadlineTimer deadline(10000);
        while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        return serial.isOpen();
    }

    // Counts the window's repaints (update requests), on the widget and on its native window alike.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++(watched == &window ? repaintsWidget : repaintsWindow);
        return false;
    }

    template <typename T> T *control(const char *name) const
    {
        T *found = window.findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no control named %s", name);
        return found;
    }
    void click(const char *button) { control<QPushButton>(button)->click(); }

    void startLoop(int periodMs)
    {
        control<QLineEdit>("txtTimerSet")->setText(QString::number(periodMs));
        click("cmdOneM");
    }

    // Waits until every frame sent has its answer, or the time is up.
    void settle(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (answers < serial.framesWritten && !deadline.hasExpired())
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
        return QStringLiteral(
                   "messages=%1 line_events=%2 unexpected=%3 wrong_values=%4 swallowed=%10 lblCounter=%5 "
                   "lblErrCounter=%6 repaints_widget=%8 repaints_window=%9 last_message=\"%7\"")
            .arg(messages.count)
            .arg(lineEvents)
            .arg(unexpected)
            .arg(wrongValues)
            .arg(control<QLabel>("lblCounter")->text(), control<QLabel>("lblErrCounter")->text(),
                 messages.last)
            .arg(repaintsWidget)
            .arg(repaintsWindow)
            .arg(mergedAnswers);
    }

    CountingSerial serial;
    CountingMessages messages;
    MainWindow window;
    QLineEdit *value0 = nullptr;
    QLineEdit *value1 = nullptr;

    qint64 answers = 0;
    qint64 lineEvents = 0;
    qint64 unexpected = 0;
    qint64 wrongValues = 0;
    qint64 mergedAnswers = 0;
    qint64 repaintsWidget = 0;
    qint64 repaintsWindow = 0;
    std::function<void()> onAnswer;

private:
    void afterHandler()
    {
        if (answers >= serial.framesWritten) {
            ++unexpected;
            return;
        }
        ++answers;
        // Answers read in one piece raise one event; the handler takes them all as one answer. Counts
        // the whole answers beyond the first.
        if (window.state().expectedLength > 0 && serial.waiting > window.state().expectedLength)
            mergedAnswers += serial.waiting / window.state().expectedLength - 1;
        if (value0->text() != m_moisture || value1->text() != m_temperature)
            ++wrongValues;
        if (onAnswer)
            onAnswer();
    }

    QString m_moisture;
    QString m_temperature;
};

// Phase figures common to every role: what went out, what came back, and the memory around it.
struct Phase
{
    qint64 rssStart = 0;
    // Taken halfway: growth from here to the end is what goes on for as long as it runs.
    qint64 rssHalf = 0;
    qint64 framesStart = 0;
    qint64 answersStart = 0;
    qint64 startNs = 0;
    qint64 cpuStartNs = 0;
    qint64 repaintsStart = 0;

    void begin(const Bench &bench)
    {
        cpuStartNs = procstats::ownCpuNs();
        rssStart = procstats::residentKiB();
        rssHalf = 0;
        framesStart = bench.serial.framesWritten;
        answersStart = bench.answers;
        repaintsStart = bench.repaintsWidget + bench.repaintsWindow;
        startNs = procstats::monotonicNs();
    }
    QString end(const char *name, const Bench &bench) const
    {
        const qint64 elapsed = procstats::monotonicNs() - startNs;
        const qint64 cpu = procstats::ownCpuNs() - cpuStartNs;
        return QStringLiteral("phase=%1 polls=%2 answers=%3 seconds=%4 rss_start_kib=%5 rss_end_kib=%6 "
                              "rss_peak_kib=%7 cpu_ns=%8 rss_half_kib=%9 ")
                   .arg(QLatin1String(name))
                   .arg(bench.serial.framesWritten - framesStart)
                   .arg(bench.answers - answersStart)
                   .arg(elapsed / 1e9, 0, 'f', 3)
                   .arg(rssStart)
                   .arg(procstats::residentKiB())
                   .arg(procstats::peakResidentKiB())
                   .arg(cpu)
                   .arg(rssHalf) +
               QStringLiteral("repaints=%1 ")
                   .arg(bench.repaintsWidget + bench.repaintsWindow - repaintsStart) +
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
    parser.addPositionalArgument(QStringLiteral("role"), QStringLiteral("soak, loop, startup or latency"));
    parser.process(app);
    const QString role = parser.positionalArguments().value(0);
    const QStringList expected = parser.value(valuesOption).split(QLatin1Char(','));

    if (role == QLatin1String("loop-traffic"))
        return trafficloop::run(parser.value(homeOption), parser.value(periodOption).toInt());
    if (role == QLatin1String("loop-window"))
        return trafficloop::run(parser.value(homeOption), parser.value(periodOption).toInt(),
                                trafficloop::Log::Closed, -1, trafficloop::Monitor::Untapped);
    if (role == QLatin1String("loop-empty-window"))
        return trafficloop::runBesideEmptyWindow(parser.value(homeOption), parser.value(periodOption).toInt());
    if (role == QLatin1String("loop-monitor"))
        return trafficloop::run(parser.value(homeOption), parser.value(periodOption).toInt(),
                                trafficloop::Log::Closed);
    if (const int span = trafficloop::trendSpanOfRole(role); span >= 0)
        return trafficloop::run(parser.value(homeOption), parser.value(periodOption).toInt(),
                                trafficloop::Log::Closed, span);
    Bench bench(parser.value(homeOption), expected.value(0), expected.value(1));

    if (role == QLatin1String("startup")) {
        ExposeWatch watch(bench.window);
        bench.window.startUp();
        const QRect screen = bench.window.screen()->availableGeometry();
        bench.window.move(screen.center() - bench.window.rect().center());
        bench.window.show();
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
        bench.startLoop(parser.value(periodOption).toInt());
        const int loopMs = parser.value(secondsOption).toInt() * 1000;
        bench.runFor(loopMs / 2);
        phase.rssHalf = procstats::residentKiB();
        bench.runFor(loopMs - loopMs / 2);
        bench.click("cmdStopOnce");
        bench.settle(1000);
        say(phase.end("loop", bench));
        return 0;
    }

    if (role == QLatin1String("loop")) {
        // Runs until the bench ends it; the bench measures this process from outside.
        bench.startLoop(parser.value(periodOption).toInt());
        say(QStringLiteral("running"));
        return app.exec();
    }

    if (role == QLatin1String("latency")) {
        const qint64 polls = parser.value(pollsOption).toLongLong();
        std::vector<qint64> decoded(size_t(polls), 0);
        std::vector<qint64> painted(size_t(polls), 0);
        RepaintClock repaint;
        repaint.painted = &painted;
        bench.window.installEventFilter(&repaint);
        bench.window.windowHandle()->installEventFilter(&repaint);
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
        const int period = parser.value(periodOption).toInt();
        // Lost answers would keep the count from ever being reached; the bench sees them as missing.
        QTimer::singleShot(int(std::min<qint64>(polls * period * 2 + 10000, 1 << 30)), &loop,
                           &QEventLoop::quit);
        bench.startLoop(period);
        loop.exec();
        bench.click("cmdStopOnce");
        for (size_t i = 0; i < decoded.size(); ++i)
            say(QStringLiteral("answer %1 %2").arg(decoded[i]).arg(painted[i]));
        say(QStringLiteral("phase=latency polls=%1 answers=%2 ")
                .arg(bench.serial.framesWritten)
                .arg(bench.answers - first) +
            bench.counters());
        return 0;
    }

    say(QStringLiteral("error=unknown_role"));
    return 2;
}

} // namespace windowdriver
