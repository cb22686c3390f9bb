// The measurements of "kt-bench run", each in a fresh process of this program's window side, and
// the markdown report of their figures.
#pragma once

#include "benchcommon.h"

namespace benchrun {

// Soak: the tool window polling the simulated sensor back to back, then in the 50 ms loop.
struct SoakRow
{
    QString name;
    QHash<QString, QString> figures;
    qint64 sensorAnswers = 0;
};

QList<SoakRow> soak(const Settings &settings, SimLog &log, QString *problem);

// Start-up and answer latency.
struct StartupFigures
{
    std::vector<double> launchMs;
    std::vector<double> inMainMs;
    int portClosed = 0;
    QString problem;
};

StartupFigures startup(const Settings &settings);

struct LatencyFigures
{
    std::vector<double> decodedMs;
    std::vector<double> paintedMs;
    qint64 polls = 0;
    qint64 answers = 0;
    qint64 sensorAnswers = 0;
    QString problem;
};

LatencyFigures latency(const Settings &settings, SimLog &log);

void report(const Settings &settings, const QList<SoakRow> &soakRows, const QString &soakProblem,
            const StartupFigures &start, const LatencyFigures &lat);

} // namespace benchrun
