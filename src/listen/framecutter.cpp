#include "framecutter.h"

#include "answerlength.h"
#include "busschedule.h"
#include "rtuframes.h"
#include "soundframe.h"
#include "transactionclassifier.h"

#include <algorithm>

namespace listening {
namespace {

// Whether the frame beginning at `at` could answer request: from its address (any, for a read
// through 250) with its function, or the function's exception.
bool couldAnswer(const QByteArray &request, const QByteArray &bytes, qsizetype at)
{
    if (request.size() < 2 || bytes.size() - at < 2)
        return false;
    const quint8 function = quint8(bytes[at + 1]);
    const bool fromAddressed = bytes[at] == request[0] || quint8(request[0]) == modbus::AnyAddress;
    return fromAddressed && (function == quint8(request[1]) || function == (quint8(request[1]) | modbus::ExceptionFlag));
}

} // namespace

FrameCutter::FrameCutter(int baud) : m_silenceNs(fieldlog::BusSchedule::silenceNs(baud)) {}

QList<HeardFrame> FrameCutter::feed(const QByteArray &chunk, qint64 atNs)
{
    QList<HeardFrame> out;
    if (chunk.isEmpty())
        return out;
    if (!m_bytes.isEmpty() && atNs - m_lastReadNs >= m_silenceNs)
        m_silences.append(m_bytes.size());
    m_lastReadNs = atNs;
    m_bytes += chunk;
    m_chunks.append({m_bytes.size(), atNs});
    cut(out);
    return out;
}

QList<HeardFrame> FrameCutter::expire(qint64 nowNs)
{
    if (m_bytes.isEmpty() || nowNs - m_lastReadNs < std::max(m_silenceNs, LumpWaitNs))
        return {};
    return finish();
}

QList<HeardFrame> FrameCutter::finish()
{
    QList<HeardFrame> out;
    cut(out);
    if (!m_bytes.isEmpty())
        take(m_bytes.size(), false, false, out);
    return out;
}

QList<FrameCutter::Layout> FrameCutter::layoutsAt(qsizetype at) const
{
    QList<Layout> layouts;
    const auto asRequest = requestLengthAt(m_bytes, at);
    const auto asAnswer = answerLengthAt(m_bytes, at);
    if (asRequest)
        layouts.append({*asRequest, true});
    if (asAnswer) {
        const Layout answer{*asAnswer, false};
        // Right after a request, the frame that could answer it is read as its answer first: the
        // layout tried first decides where bytes under a wrong CRC are cut.
        if (couldAnswer(m_lastRequest, m_bytes, at))
            layouts.prepend(answer);
        else
            layouts.append(answer);
    }
    return layouts;
}

std::optional<HeardFrame> FrameCutter::soundAt(qsizetype at) const
{
    std::optional<HeardFrame> found;
    for (const Layout &layout : layoutsAt(at)) {
        if (!modbus::closesWithCrc(m_bytes, at, layout.length))
            continue;
        if (!found) {
            found = HeardFrame{m_bytes.mid(at, layout.length), 0, false, false};
        } else if (found->bytes.size() != layout.length) {
            continue; // both layouts close, at different lengths: the first tried stands
        }
        (layout.request ? found->request : found->answer) = true;
    }
    return found;
}

qsizetype FrameCutter::brokenHeadEnd() const
{
    const QList<Layout> layouts = layoutsAt(0);
    if (layouts.isEmpty()) {
        // A function we know no layout of: broken up to the next whole frame or silence.
        for (qsizetype at = 1; at < m_bytes.size(); ++at)
            if (m_silences.contains(at) || soundAt(at))
                return at;
        return 0;
    }
    const qsizetype first = layouts.first().length;
    qsizetype longest = 0;
    for (const Layout &layout : layouts)
        longest = std::max(longest, layout.length);
    if (m_bytes.size() < longest) {
        // It may yet complete, unless a whole frame begins after a silence or past where the
        // first layout would have ended.
        for (qsizetype at = 1; at < m_bytes.size(); ++at)
            if ((m_silences.contains(at) || at >= first) && soundAt(at))
                return at;
        return 0;
    }
    // Every layout is here and none closes: a wrong CRC. The bytes the first layout covers are the
    // broken frame, unless a whole frame begins inside them.
    for (qsizetype at = 1; at < first && at < m_bytes.size(); ++at)
        if (soundAt(at))
            return at;
    return std::min(first, m_bytes.size());
}

void FrameCutter::cut(QList<HeardFrame> &out)
{
    while (!m_bytes.isEmpty()) {
        if (const auto frame = soundAt(0)) {
            take(frame->bytes.size(), frame->request, frame->answer, out);
            continue;
        }
        const qsizetype broken = brokenHeadEnd();
        if (broken == 0)
            return;
        take(broken, false, false, out);
    }
}

void FrameCutter::take(qsizetype length, bool request, bool answer, QList<HeardFrame> &out)
{
    HeardFrame frame{m_bytes.left(length), arrivalOf(length - 1), request, answer};
    if (frame.sound())
        m_lastRequest = request ? frame.bytes : QByteArray();
    out.append(std::move(frame));

    m_bytes.remove(0, length);
    QList<std::pair<qsizetype, qint64>> chunks;
    for (const auto &[end, at] : m_chunks)
        if (end > length)
            chunks.append({end - length, at});
    m_chunks.swap(chunks);
    QList<qsizetype> silences;
    for (const qsizetype at : m_silences)
        if (at > length)
            silences.append(at - length);
    m_silences.swap(silences);
}

qint64 FrameCutter::arrivalOf(qsizetype index) const
{
    for (const auto &[end, at] : m_chunks)
        if (index < end)
            return at;
    return m_lastReadNs;
}

} // namespace listening
