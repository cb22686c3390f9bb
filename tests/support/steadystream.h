// A steady stream of events for checking paced work: runs `step` every pauseMs for runMs and
// counts the pauses in which `shown()` changed. Work a step makes due belongs to that step; a
// timer doing it between steps would wake the process once more each time, and shows up here. A
// pause a loaded machine stretches to a quarter second or beyond may rightly see a fallback
// timer, and is not counted.
#pragma once

#include <QElapsedTimer>
#include <QTest>

// How late a fallback timer may do the work of a stream's last event.
constexpr int FallbackGraceMs = 250;

template<typename Step, typename Shown>
int changesBetweenSteps(int runMs, int pauseMs, Step step, Shown shown)
{
    int changed = 0;
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < runMs) {
        step();
        const auto afterStep = shown();
        QElapsedTimer pause;
        pause.start();
        QTest::qWait(pauseMs);
        if (pause.elapsed() < FallbackGraceMs)
            changed += shown() != afterStep;
    }
    return changed;
}
