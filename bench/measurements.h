// The bench's measurements, each run in fresh processes of this program or of mbpoll, and the
// markdown report that puts their figures side by side.
#pragma once

#include "benchcommon.h"

namespace benchrun {

// Soak: long loops of the window against the simulated sensor.
struct SoakRow
{
    QString name;
    QHash<QString, QString> figures;
    qint64 sensorAnswers = 0;
};

QList<SoakRow> soak(const Settings &settings, SimLog &log, QString *problem);

// CPU per transaction, the window beside mbpoll.
// One measurement of one poller.
struct CpuSample
{
    qint64 cpuNs = 0;
    qint64 transactions = 0;
    QMap<QString, qint64> requests;
    QString note;
    bool ok = false;
};

// One poller over all rounds.
struct CpuRow
{
    QString name;
    qint64 cpuNs = 0;
    qint64 transactions = 0;
    QMap<QString, qint64> requests;
    std::vector<double> perRoundMs;
    QString note;
    bool ok = true;
    bool lineMonitor = false; // the tool window with the line monitor and an open traffic log

    void add(const CpuSample &sample)
    {
        if (!sample.ok) {
            ok = false;
            note = sample.note;
            return;
        }
        cpuNs += sample.cpuNs;
        transactions += sample.transactions;
        for (auto it = sample.requests.begin(); it != sample.requests.end(); ++it)
            requests[it.key()] += it.value();
        perRoundMs.push_back(sample.transactions > 0 ? sample.cpuNs / 1e6 / double(sample.transactions)
                                                     : NAN);
    }
    double perTransactionMs() const { return transactions > 0 ? cpuNs / 1e6 / double(transactions) : NAN; }
};

// mbpoll's command line for the same poll the window sends.
QStringList mbpollArguments(const Settings &settings);
QList<CpuRow> cpu(const Settings &settings, SimLog &log, const QString &workDir);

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
            const QList<CpuRow> &cpuRows, const StartupFigures &start, const LatencyFigures &lat);

} // namespace benchrun
