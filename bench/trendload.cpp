// "kt-bench trend": what the trend window costs the cyclic loop. The window polls the simulated
// sensor at the loop period in rounds that alternate without and with the trend window shown, and
// the processor time of this process per poll is printed for each, as a markdown table.
#include "trendload.h"

#include "mainwindow.h"
#include "measurementtools.h"
#include "qseriallink.h"
#include "recordingmessages.h"
#include "simbench.h"
#include "trendwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace trendload {
namespace {

qint64 cpuNs()
{
    // Counts all threads of this process, so work done off the main thread is included while the
    // simulator's is not, as long as it runs as its own process. Only differences between two
    // readings are used.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void runEvents(int ms)
{
    // A nested event loop keeps the window polling and painting while the caller waits; a plain
    // sleep would stop the very loop being measured.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// What one round added: differences between readings at its start and end, not running totals.
struct Round
{
    bool trendShown = false;
    int polls = 0;
    qint64 cpu = 0;
    int redraws = 0;
};

// Total time over total polls, so longer rounds weigh more: 300 polls in 60 ms and 100 polls in 40
// ms give 250 us, not the 300 us that averaging 200 and 400 would. Returns 0 when no round of that
// kind polled.
double usPerPoll(const QList<Round> &rounds, bool trendShown)
{
    qint64 cpu = 0;
    int polls = 0;
    for (const Round &r : rounds) {
        if (r.trendShown == trendShown) {
            cpu += r.cpu;
            polls += r.polls;
        }
    }
    return polls > 0 ? double(cpu) / polls / 1000.0 : 0;
}

// The spread of the per-round figures of one kind, as min..max microseconds per poll.
QString spread(const QList<Round> &rounds, bool trendShown)
{
    QList<double> figures;
    for (const Round &r : rounds) {
        // A round without polls has no figure per poll and would divide by zero, so it is left
        // out.
        if (r.trendShown == trendShown && r.polls > 0)
            figures << double(r.cpu) / r.polls / 1000.0;
    }
    if (figures.isEmpty())
        return QStringLiteral("-");
    const auto [low, high] = std::minmax_element(figures.begin(), figures.end());
    return QStringLiteral("%1..%2").arg(*low, 0, 'f', 0).arg(*high, 0, 'f', 0);
}

} // namespace

int run(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The 50 ms loop's processor time with and without the trend window."));
    parser.addHelpOption();
    const QCommandLineOption simOption(QStringLiteral("sim"), QStringLiteral("kt-sensor-sim"), QStringLiteral("PATH"));
    const QCommandLineOption periodOption(QStringLiteral("period-ms"), QStringLiteral("Loop period (default 50)"),
                                          QStringLiteral("MS"), QStringLiteral("50"));
    const QCommandLineOption roundOption(QStringLiteral("round-seconds"),
                                         QStringLiteral("Length of each round (default 15)"), QStringLiteral("S"),
                                         QStringLiteral("15"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                          QStringLiteral("Rounds of each kind, alternating (default 3)"),
                                          QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption preloadOption(QStringLiteral("preload-hours"),
                                           QStringLiteral("Hours of points in the series before the first round, "
                                                          "as after a long session (default 0)"),
                                           QStringLiteral("H"), QStringLiteral("0"));
    const QCommandLineOption spanOption(QStringLiteral("span"),
                                        QStringLiteral("Span shown: 0 1 min, 1 10 min, 2 1 h, 3 all (default 0)"),
                                        QStringLiteral("N"), QStringLiteral("0"));
    parser.addOptions({simOption, periodOption, roundOption, roundsOption, preloadOption, spanOption});
    parser.process(app);
    const int period = parser.value(periodOption).toInt();
    const int roundMs = parser.value(roundOption).toInt() * 1000;
    const int rounds = parser.value(roundsOption).toInt();
    // Kept within 0 to 3 because it also indexes spanNames: a value of 7 becomes 3, "all".
    const int span = qBound(0, parser.value(spanOption).toInt(), 3);
    static const char *const spanNames[] = {"1 min", "10 min", "1 h", "all"};

    SimBench bench;
    QString error;
    QTemporaryDir home;
    // The simulator is started only once the line stands; whichever step fails leaves its reason
    // in error.
    if (!bench.startLine(&error) ||
        !bench.startSimulator(parser.value(simOption), {QStringLiteral("--drift")}, &error)) {
        std::fprintf(stderr, "kt-bench trend: %s\n", qPrintable(error));
        return 1;
    }
    // The home directory has to be complete before the window starts up: ports/com1 leads to the
    // client end of the simulated line, and comm.set names port 1 at 9600 baud. The write must
    // deliver all 8 bytes, the line end included.
    QDir(home.path()).mkpath(QStringLiteral("ports"));
    QFile::link(bench.clientDevice(), home.filePath(QStringLiteral("ports/com1")));
    QFile comm(home.filePath(QStringLiteral("comm.set")));
    if (!comm.open(QIODevice::WriteOnly) || comm.write("1,9600\r\n") != 8)
        return 1;
    comm.close();

    QSerialLink serial(home.path());
    RecordingMessages messages;
    MainWindow window(serial, messages, home.path());
    window.startUp();
    window.show();
    MeasurementTools tools(window, serial, messages, nullptr);
    // Two hours at a 50 ms period make 2 * 3,600,000 / 50 = 144,000 points.
    const int preloadPoints = int(parser.value(preloadOption).toDouble() * 3'600'000 / period);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The points are stamped one period apart in rising order, the last one a period before now,
    // so the live ones follow on without a gap or a step back in time. The values run from 20.00
    // to 22.99 and from 15.00 to 19.99, which gives the curves something to draw.
    for (int i = 0; i < preloadPoints; ++i)
        tools.trendSeries().append(now - qint64(preloadPoints - i) * period, float(20 + i % 300 * 0.01),
                                   float(15 + i % 500 * 0.01));
    // Shown once to get its span and then hidden: the rounds show and hide this same window
    // through the pointer taken here.
    tools.showTrend();
    TrendWindow *trend = tools.trendWindow();
    trend->setSpan(span);
    trend->hide();

    window.findChild<QLineEdit *>(QStringLiteral("txtTimerSet"))->setText(QString::number(period));
    window.findChild<QPushButton *>(QStringLiteral("cmdOneM"))->click();
    // One second for the loop to get going, so that the cost of starting it falls outside the
    // first round.
    runEvents(1000);

    QList<Round> done;
    // With 3 rounds of each kind this makes six, the trend shown in the second, fourth and sixth.
    // Alternating spreads a slow change in the machine's speed over both kinds.
    for (int i = 0; i < 2 * rounds; ++i) {
        Round r;
        r.trendShown = i % 2 == 1;
        if (r.trendShown) {
            trend->show();
            trend->setSpan(span);
        } else {
            trend->hide();
        }
        // Half a second to settle, so that showing or hiding the window is not charged to the
        // round.
        runEvents(500);
        // Polls are counted as points appended, also those that pushed old ones off a full series.
        const qint64 seriesBefore = tools.trendSeries().size() + tools.trendSeries().droppedCount();
        const int redrawsBefore = trend->redrawCount();
        // Read last before the round and first after it, which keeps the other readings out of the
        // measured time.
        const qint64 cpuBefore = cpuNs();
        runEvents(roundMs);
        r.cpu = cpuNs() - cpuBefore;
        r.polls = int(tools.trendSeries().size() + tools.trendSeries().droppedCount() - seriesBefore);
        r.redraws = trend->redrawCount() - redrawsBefore;
        done << r;
        // Progress goes to stderr, so that stdout carries nothing but the table and can be
        // redirected into a document.
        std::fprintf(stderr, "round %d (%s): %d polls, %.0f us/poll, %d redraws\n", i + 1,
                     r.trendShown ? "trend shown" : "no trend", r.polls, r.polls ? r.cpu / 1000.0 / r.polls : 0.0,
                     r.redraws);
    }
    // The loop is stopped before the table is printed; the points held are read after this.
    window.findChild<QPushButton *>(QStringLiteral("cmdStopOnce"))->click();

    int redraws = 0;
    for (const Round &r : done)
        redraws += r.redraws;
    std::printf("| %d ms loop, %d s rounds x %d each | processor time per poll | per round |\n", period,
                roundMs / 1000, rounds);
    std::printf("|---|---|---|\n");
    std::printf("| without the trend window | %.0f us | %s us |\n", usPerPoll(done, false),
                qPrintable(spread(done, false)));
    std::printf("| trend window shown (span %s, %d points held, %d redraws) | %.0f us | %s us |\n",
                spanNames[span], tools.trendSeries().size(), redraws, usPerPoll(done, true),
                qPrintable(spread(done, true)));
    return 0;
}

} // namespace trendload
