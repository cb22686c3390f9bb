// One closed transaction as the line monitor reports it: the request, what arrived while it was
// open with the arrival times, and the classifier's verdict. A line error is a transaction too,
// with no classification of its own.
#pragma once

#include "transactionclassifier.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <optional>

// What the monitor records of a line error; the window maps its link's errors onto these.
enum class LineFault {
    WriteFailed, // the port refused or did not finish a write
    DeviceGone,  // the adapter was pulled or the port closed under us
    Other,
    // The port could not be opened: no device at its path, the user may not open it, another
    // program has it, or some other reason. The line stays closed.
    PortNotFound,
    PortDenied,
    PortBusy,
    PortNotOpened,
    NoPortChosen, // none of the port list's items is chosen, so nothing was opened
    // The port is a network address: the connection was refused, the host not found, or no
    // connection came (unreachable, timed out); or the connection ended while open.
    ConnectionRefused,
    HostNotFound,
    NoConnection,
    ConnectionLost,
    // No fault: the port was opened again by itself once its device came back. A row of its own, so
    // that the log shows when the line was whole again; neither a problem nor counted.
    Reopened,
};

enum class TransactionKind {
    Exchange,  // a request and what came back before it closed (possibly nothing)
    Late,      // bytes after a transaction closed without its whole answer; request is the one they answer
    Stray,     // bytes nothing waited for: before any request, or after a whole answer
    LineError, // see lineError
};

struct Transaction
{
    TransactionKind kind = TransactionKind::Exchange;
    // Monotonic time the transaction began (the write's completion, the first late byte, the
    // error) and the wall-clock time of that moment.
    qint64 startNs = 0;
    QDateTime time;
    QByteArray request;
    qint64 writtenAtNs = 0; // the request's write completion, also for Late
    QList<modbus::Arrival> arrivals;
    modbus::Classification classification;
    // The adapter was known to echo (去除回显) while this transaction was open: an echo before a
    // proper answer is then what was expected, not a problem.
    bool echoExpected = false;
    std::optional<LineFault> lineError;
    // Over a Modbus TCP gateway, the transaction identifier the request went out with (a stray
    // answer's own); the frames' bytes on the network follow from it. None on a serial line.
    std::optional<quint16> transactionId;
    // Over the network, the connection's round trip measured when it was made: the network's share
    // of the response time, the rest being the line and the sensor behind the gateway.
    std::optional<double> networkMs;
    // What the port said, untranslated; for a fault of the port itself (gone, not opened) the
    // device's path.
    QString lineErrorDetail;

    modbus::Outcome outcome() const { return classification.outcome; }
    QByteArray received() const;
    // The wall-clock time of another instant of the same monotonic clock.
    QDateTime wallTimeAt(qint64 ns) const { return time.addMSecs((ns - startNs) / 1000000); }
    // Milliseconds to one decimal, rounded half away from zero; none when no answer was timed.
    // For Late, how long after the write the late answer completed.
    std::optional<double> responseMs() const;
    bool isProblem() const;
};

Q_DECLARE_METATYPE(Transaction)
