// What a listener makes of the frames it heard: a request and what followed it until its answer
// was whole, the next request came or the answer timeout passed, judged by the line monitor's own
// classifier; bytes after a request closed without its answer; bytes nobody asked for.
#pragma once

#include "transactionclassifier.h"

#include <QByteArray>
#include <QList>

namespace listening {

enum class HeardKind {
    Exchange, // a request and what came after it (possibly nothing)
    Late,     // the answer to a request that had closed without one (its timeout passed)
    Unasked,  // a frame with no request open that answers none: noise, or an answer nobody asked for
};

struct HeardExchange
{
    HeardKind kind = HeardKind::Exchange;
    QByteArray request;                // the request answered (Late: the one closed unanswered)
    qint64 requestNs = 0;              // the read that brought the request's last byte
    QList<modbus::Arrival> arrivals;   // the frames after it, each at the read of its last byte
    modbus::Classification classification;

    // The request's address, or for unasked bytes their first byte; -1 for none.
    int address() const;
    // When the row happened: the request, or the first frame of late and unasked bytes.
    qint64 timeNs() const;
    QByteArray received() const;
};

} // namespace listening
