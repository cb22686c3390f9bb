// One request on the line and the bytes that come back for it, judged as they come: when the
// transaction may close, what it came to, and how many bytes a reader should wait for next. Pure,
// with every time passed in, so that the window (on its link's signals), kt-sensor (from its
// poll() loop) and the tests (over a fake) close a transaction by one rule.
//
// Bounded whatever the peer sends: at most KeptLimit bytes are kept and the rest only counted, and
// an arrival costs work in proportion to its own bytes, not to everything kept before it.
#pragma once

#include "answerlength.h"
#include "transactionclassifier.h"

#include <QByteArray>
#include <QList>

class Exchange
{
public:
    // An echo of the request, the answer and what may stand around them fit in two frames' room;
    // past it a transaction is flooded and its verdict can only be a bad one.
    static constexpr qsizetype KeptLimit = 2 * modbus::MaxFrameLength;

    enum class Until {
        Decided,  // closes at the first whole frame that decides the outcome
        Deadline, // listens to the deadline: a scan hearing several sensors answer at once
    };

    // A new transaction: request's last byte left at writtenAt, its answer is awaited until
    // deadline (both in the caller's monotonic clock, nanoseconds). With echoExpected (an adapter
    // known to send every request back), a write's first copy of itself is the echo and decides
    // nothing: the sensor's copy is still to come.
    void begin(const QByteArray &request, qint64 writtenAt, qint64 deadline, Until until = Until::Decided,
               bool echoExpected = false);
    // Bytes that arrived at `at`. Nothing after the exchange closed.
    void arrive(const QByteArray &bytes, qint64 at);

    // Open until a decision, a close, or KeptLimit bytes (a flood: nothing more can mend it).
    bool isOpen() const { return m_open; }
    // A whole frame decided the outcome (Until::Decided) and nothing more is awaited.
    bool decided() const { return m_decided; }
    qint64 deadline() const { return m_deadline; }
    // Closes the transaction: no arrival counts from now on.
    void close() { m_open = false; }

    const QByteArray &request() const { return m_request; }
    qint64 writtenAt() const { return m_writtenAt; }
    // Every byte that arrived, kept or not.
    qsizetype received() const { return m_received; }
    // The bytes past KeptLimit, counted and dropped.
    qsizetype dropped() const { return m_received - m_keptBytes; }
    const QList<modbus::Arrival> &arrivals() const { return m_arrivals; }

    // What the transaction came to over the bytes kept. Bytes that were dropped stand after them,
    // so an answer among the kept ones had stray bytes after it.
    modbus::Classification verdict() const;

    // How many more bytes can make a frame whole, for a reader that is woken by a byte count (a
    // terminal's VMIN, a socket's low-water mark): an exception's five first, so that a refusal is
    // seen at once, then the rest of the answer the request implies, then byte by byte.
    int bytesToWake() const;

private:
    // Whether the bytes from `from` on completed a sound frame (one that began up to a frame's
    // length before them).
    bool completesFrame(qsizetype from) const;
    bool decides(const modbus::Classification &verdict) const;

    QByteArray m_request;
    qint64 m_writtenAt = 0;
    qint64 m_deadline = 0;
    Until m_until = Until::Decided;
    bool m_echoExpected = false;
    int m_answerLength = 0;
    bool m_open = false;
    bool m_decided = false;

    QByteArray m_kept; // the kept bytes in one piece, to look for frames in
    qsizetype m_keptBytes = 0;
    qsizetype m_received = 0;
    QList<modbus::Arrival> m_arrivals; // the kept bytes as they came, for the classifier
    // The classification of the kept bytes as of the last whole frame; later bytes that complete
    // none cannot decide anything, so the verdict is made again only at the end.
    mutable modbus::Classification m_verdict;
    mutable bool m_verdictCurrent = true;
};
