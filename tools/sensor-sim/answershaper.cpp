/*
 * Bends a simulated sensor's answers according to a fault plan. shouldDrop decides whether an
 * answer is withheld, wireBytes alters the frame, and pieces cuts the result into timed parts.
 * Only shouldDrop changes state, its counter and random generator, so it should be called once per
 * answer.
 */
#include "answershaper.h"

#include "crc16.h"

namespace sim {

AnswerShaper::AnswerShaper(const FaultPlan &plan) : m_plan(plan), m_random(plan.seed) {}

bool AnswerShaper::shouldDrop()
{
    ++m_answerCount;
    if (m_plan.dropEvery > 0 && m_answerCount % static_cast<quint64>(m_plan.dropEvery) == 0)
        return true;
    if (m_plan.dropShare > 0.0)
        return m_random.generateDouble() < m_plan.dropShare;
    return false;
}

QByteArray AnswerShaper::wireBytes(const QByteArray &answer) const
{
    QByteArray frame = answer;
    if (m_plan.badCrc)
        spoilCrc(frame);
    // A negative truncateTo keeps the frame whole; stray bytes are added afterwards and not
    // counted.
    if (m_plan.truncateTo >= 0 && frame.size() > m_plan.truncateTo)
        frame.truncate(m_plan.truncateTo);
    return m_plan.stray + frame;
}

QList<OutgoingPiece> AnswerShaper::pieces(const QByteArray &wire) const
{
    QList<OutgoingPiece> result;
    if (m_plan.splitSize <= 0 || wire.size() <= m_plan.splitSize) {
        result.append({wire, m_plan.delayMs});
        return result;
    }
    // Ten bytes at splitSize 4 leave as 4, 4 and 2.
    for (qsizetype offset = 0; offset < wire.size(); offset += m_plan.splitSize) {
        const int wait = offset == 0 ? m_plan.delayMs : m_plan.splitPauseMs;
        result.append({wire.mid(offset, m_plan.splitSize), wait});
    }
    return result;
}

} // namespace sim
