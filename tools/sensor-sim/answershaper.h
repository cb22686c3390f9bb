// Line faults the simulator can put on its answers on purpose, so the main
// program's handling of lost, late, short, damaged or fragmented answers can be
// exercised without real hardware.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

namespace sim {

struct FaultPlan
{
    int delayMs = 0;        // wait before the first byte of each answer
    int dropEvery = 0;      // 0: off; N: the Nth, 2Nth, ... answer is not sent
    double dropShare = 0.0; // 0..1: share of answers not sent, chosen at random
    quint32 seed = 1;       // makes --drop-share repeatable
    int truncateTo = -1;    // -1: off; N: only the first N bytes of the answer go out
    bool badCrc = false;    // flip the answer's CRC bytes
    QByteArray stray;       // sent just before each answer
    int splitSize = 0;      // 0: off; N: answer goes out in pieces of N bytes
    int splitPauseMs = 0;   // pause between pieces
};

// One piece of an answer as it will go onto the line.
struct OutgoingPiece
{
    QByteArray bytes;
    int waitBeforeMs = 0;
};

class AnswerShaper
{
public:
    explicit AnswerShaper(const FaultPlan &plan);

    // Decides whether this answer is sent at all; counts answers for --drop.
    bool shouldDrop();

    // The bytes that actually leave for a given answer: damaged, cut short and
    // preceded by stray bytes as the plan says.
    QByteArray wireBytes(const QByteArray &answer) const;

    // Splits the wire bytes into timed pieces (one piece when splitting is off).
    QList<OutgoingPiece> pieces(const QByteArray &wire) const;

private:
    FaultPlan m_plan;
    quint64 m_answerCount = 0;
    QRandomGenerator m_random;
};

} // namespace sim
