// Cuts the bytes a listener reads off the bus into RTU frames. A frame ends where the length its
// function implies closes under a right CRC, tried as a request and as an answer; the silence of
// 3.5 character times between two reads only helps to drop the head of a frame that never
// completed. Silence alone cannot cut: a USB adapter hands bytes over in lumps (every 16 ms by
// default), so one read may hold a request and its answer back to back, and a frame may come in
// two reads with a gap between them longer than the rule's silence. Pure: times are passed in.
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <optional>

namespace listening {

struct HeardFrame
{
    QByteArray bytes;
    qint64 endNs = 0;     // the read that brought its last byte
    bool request = false; // whole as a request of its function, under a right CRC
    bool answer = false;  // whole as an answer of its function, under a right CRC
    bool sound() const { return request || answer; }
};

class FrameCutter
{
public:
    // How long bytes that make no whole frame wait for the rest once nothing more arrives: longer
    // than an adapter's latency timer holds the rest of a frame back.
    static constexpr qint64 LumpWaitNs = 40'000'000;

    explicit FrameCutter(int baud);

    QList<HeardFrame> feed(const QByteArray &chunk, qint64 atNs);
    // Bytes that have waited past the silence and the lump wait by nowNs go out as a broken frame.
    QList<HeardFrame> expire(qint64 nowNs);
    // Everything held goes out (the listening ends).
    QList<HeardFrame> finish();

    bool holdsBytes() const { return !m_bytes.isEmpty(); }
    // The read that brought the oldest byte held; only while holdsBytes().
    qint64 heldSinceNs() const { return m_chunks.isEmpty() ? 0 : m_chunks.first().second; }
    qint64 silenceNs() const { return m_silenceNs; }

private:
    struct Layout
    {
        qsizetype length = 0;
        bool request = false;
    };

    void cut(QList<HeardFrame> &out);
    QList<Layout> layoutsAt(qsizetype at) const;
    // The frame that begins at `at`, when one is whole under a right CRC.
    std::optional<HeardFrame> soundAt(qsizetype at) const;
    // Where the broken bytes at the head end when they cannot be a frame; 0 while they may yet be.
    qsizetype brokenHeadEnd() const;
    void take(qsizetype length, bool request, bool answer, QList<HeardFrame> &out);
    qint64 arrivalOf(qsizetype index) const;

    qint64 m_silenceNs;
    QByteArray m_bytes;
    QList<std::pair<qsizetype, qint64>> m_chunks; // end offset in m_bytes, the read's time
    QList<qsizetype> m_silences;                  // offsets a silence came before
    qint64 m_lastReadNs = 0;
    // The last whole frame that may have been a request: a frame after it that could answer it is
    // tried as an answer first.
    QByteArray m_lastRequest;
};

} // namespace listening
