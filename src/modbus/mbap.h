// Modbus TCP framing for a gateway in front of an RTU bus. On the network a request travels as an
// MBAP header (transaction identifier, protocol 0, length, unit identifier) and the PDU, without
// the CRC; the gateway puts the RTU frame on its serial side. Whoever talks to such a gateway
// turns its RTU frames into this and back, so that everything above still sees RTU frames.
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <optional>

namespace modbus {

constexpr int MbapHeaderLength = 7;

// Exception codes only a gateway sends: it has no path to the unit, or the unit did not answer it.
constexpr quint8 GatewayPathUnavailable = 0x0A;
constexpr quint8 GatewayTargetFailed = 0x0B;

// The ADU for an RTU frame (address, PDU, CRC): the unit identifier is the frame's address, the
// CRC is dropped. Nothing for a frame shorter than address, function and CRC.
std::optional<QByteArray> mbapFromRtu(const QByteArray &rtuFrame, quint16 transactionId);

struct MbapAdu
{
    quint16 transactionId = 0;
    QByteArray rtuFrame; // unit identifier, PDU and a CRC computed over them
    QByteArray wire;     // the ADU's bytes as they came off the network
};

// Cuts whole ADUs off the head of a TCP byte stream. Bytes that cannot begin an ADU (a protocol
// identifier other than 0, a length below 2 or above the 254 a PDU and unit may take) are a broken
// stream: the buffer says so and keeps nothing, since the framing is lost for good on that
// connection.
class MbapStream
{
public:
    void append(const QByteArray &bytes)
    {
        if (!m_broken)
            m_buffer += bytes;
    }
    // The next whole ADU, if one is in.
    std::optional<MbapAdu> next();
    bool broken() const { return m_broken; }
    // The header that broke the stream, as it came, so that the gateway's fault can be shown.
    const QByteArray &brokenHeader() const { return m_brokenHeader; }
    // Bytes of an ADU begun but not yet whole.
    qsizetype pending() const { return m_buffer.size(); }
    void clear();

private:
    QByteArray m_buffer;
    QByteArray m_brokenHeader;
    bool m_broken = false;
};

// One connection to a gateway as a master sees it: each request gets the next transaction
// identifier, and an ADU is the answer only when it carries the identifier of the request still
// awaiting one. Any other (an answer to a request given up on, a second answer to one already
// answered, one to nobody's request) is a stray and never the current request's answer: over a
// serial line the order of the bytes pairs an answer with its request, here the identifier does.
class MbapMaster
{
public:
    struct Arrived
    {
        MbapAdu adu;
        bool answer = false; // the awaited request's answer; otherwise a stray
    };

    // The ADU to send for an RTU request, which then awaits its answer; nothing (and no identifier
    // used up) for a frame too short to be a request. Identifiers count up and skip 0, so that a
    // gateway's answer with its identifier cleared never passes for one.
    std::optional<QByteArray> request(const QByteArray &rtuFrame);
    // Every ADU these bytes complete, in the order they came.
    QList<Arrived> take(const QByteArray &bytes);
    bool broken() const { return m_stream.broken(); }
    const QByteArray &brokenHeader() const { return m_stream.brokenHeader(); }
    // A new connection: nothing awaited, no partial ADU. Identifiers go on from where they were,
    // so that an answer meant for the old connection cannot pass for one on the new.
    void restart();

    std::optional<quint16> awaited() const { return m_awaited; }

private:
    MbapStream m_stream;
    quint16 m_lastId = 0;
    std::optional<quint16> m_awaited;
};

} // namespace modbus
