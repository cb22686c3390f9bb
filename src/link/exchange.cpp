#include "exchange.h"

#include "answerlength.h"
#include "soundframe.h"

void Exchange::begin(const QByteArray &request, qint64 writtenAt, qint64 deadline, Until until, bool echoExpected)
{
    m_echoExpected = echoExpected;
    m_request = request;
    m_writtenAt = writtenAt;
    m_deadline = deadline;
    m_until = until;
    m_answerLength = modbus::expectedAnswerLength(request);
    m_open = true;
    m_decided = false;
    m_kept.clear();
    m_keptBytes = 0;
    m_received = 0;
    m_arrivals.clear();
    m_verdict = modbus::Classification();
    m_verdictCurrent = true;
}

void Exchange::arrive(const QByteArray &bytes, qint64 at)
{
    if (!m_open || bytes.isEmpty())
        return;
    m_received += bytes.size();
    const qsizetype room = KeptLimit - m_keptBytes;
    if (room <= 0)
        return;
    const QByteArray kept = bytes.size() <= room ? bytes : bytes.left(room);
    const qsizetype from = m_kept.size();
    m_kept += kept;
    m_keptBytes += kept.size();
    m_arrivals.append({kept, at});
    m_verdictCurrent = false;
    if (m_keptBytes == KeptLimit)
        m_open = false; // flooded: whatever comes next is only counted, and cannot mend the verdict
    // Every outcome that decides needs a whole frame: bytes that complete none change nothing that
    // matters before the end, and are judged then.
    if (!completesFrame(from))
        return;
    m_verdict = modbus::classify(m_request, m_writtenAt, m_arrivals);
    m_verdictCurrent = true;
    if (m_until == Until::Decided && decides(m_verdict)) {
        m_decided = true;
        m_open = false;
    }
}

bool Exchange::decides(const modbus::Classification &verdict) const
{
    if (!modbus::decidedByWholeFrame(verdict.outcome))
        return false;
    const bool writeEchoAlone = m_echoExpected && !verdict.echoed && m_request.size() > 1 &&
                                quint8(m_request[1]) == modbus::WriteSingleRegister && verdict.answer == m_request;
    return !writeEchoAlone;
}

bool Exchange::completesFrame(qsizetype from) const
{
    // A frame is at most MaxFrameLength long, so only one begun that far before the new bytes can
    // end among them; the search costs the new bytes and one frame's room, whatever is kept.
    for (qsizetype at = qMax<qsizetype>(0, from - modbus::MaxFrameLength + 1); at < m_kept.size(); ++at) {
        const qsizetype length = modbus::frameLengthAt(m_kept, at);
        if (at + length > from && modbus::closesWithCrc(m_kept, at, length))
            return true;
    }
    return false;
}

modbus::Classification Exchange::verdict() const
{
    if (!m_verdictCurrent) {
        m_verdict = modbus::classify(m_request, m_writtenAt, m_arrivals);
        m_verdictCurrent = true;
    }
    modbus::Classification result = m_verdict;
    const bool clean = result.outcome == modbus::Outcome::Normal || result.outcome == modbus::Outcome::Echo;
    if (dropped() > 0 && clean)
        result.outcome = modbus::Outcome::StrayBytes;
    return result;
}

int Exchange::bytesToWake() const
{
    if (m_until == Until::Deadline)
        return 1;
    if (m_received < modbus::ExceptionAnswerLength)
        return int(modbus::ExceptionAnswerLength - m_received);
    if (m_received < m_answerLength)
        return int(m_answerLength - m_received);
    return 1;
}
