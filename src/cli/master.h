// The Modbus master of kt-sensor: one serial port, one request at a time, each answer waited for
// with a timeout, classified as the window's line monitor classifies it, retried when asked, and
// traced frame by frame on standard error with -v. QSerialPort opens and sets up the line; the
// requests and answers go straight through its descriptor, since its buffering and notifiers are
// for an event loop this program does not run, and cost a logger's poll more than the poll itself.
#pragma once

#include "transactionclassifier.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QString>

namespace cli {

struct MasterSettings
{
    int timeoutMs = 1000;
    int retries = 0;
    bool verbose = false;
};

enum class PortProblem { None, NotFound, Busy, PermissionDenied, Other };

// Why a port did not open, in words a technician can act on; detail (the system's words) for the
// rest.
QString portProblemText(PortProblem problem, const QString &detail);

class Master
{
public:
    explicit Master(const MasterSettings &settings);

    // Opens the device 8N1 at baud; on failure detail holds the system's words.
    PortProblem open(const QString &device, int baud, QString *detail);
    bool setBaud(int baud);
    int baud() const { return m_baud; }
    const MasterSettings &settings() const { return m_settings; }
    // The device hung up or failed (an adapter pulled out): nothing more will come through it.
    bool lineLost() const { return m_lineLost; }

    // Sends request and waits until a sound frame is in or the timeout passes; sends again, up to
    // the retries, while the answer does not carry what was asked.
    modbus::Classification transact(const QByteArray &request);
    // Sends once and listens for the whole timeout: several devices answering at once show here.
    modbus::Classification listen(const QByteArray &request);

private:
    modbus::Classification exchange(const QByteArray &request, bool wholeTimeout);
    // Bytes still arriving for the previous request, traced as late and then dropped.
    void takeLateBytes();
    // Waits for the descriptor to be ready for events until deadline (in now()'s clock).
    bool waitFor(short events, qint64 deadline);
    void writeAll(const QByteArray &bytes, qint64 deadline);
    // What the line holds, waiting for it until deadline; empty when nothing came.
    QByteArray readChunk(qint64 deadline);
    // What the line holds now, without waiting.
    QByteArray readWaiting();
    // Has a waiting read woken only once count bytes are in (the line's VMIN; a terminal only).
    void setWakeCount(int count);
    qint64 now() const { return m_clock.nsecsElapsed(); }
    void trace(const QString &line) const;

    MasterSettings m_settings;
    QSerialPort m_port;
    QElapsedTimer m_clock;
    int m_baud = 0;
    int m_descriptor = -1; // the port's, once open
    int m_wakeCount = 1;   // the line's VMIN: how many bytes wake a waiting read
    // This exchange's chunks; kept between exchanges so that a poll reuses the list's room.
    QList<modbus::Arrival> m_arrivals;
    QByteArray m_lastRequest;
    qint64 m_lastWrittenAt = 0;
    bool m_lineLost = false;
};

} // namespace cli
