// Byte-level access to the client end of the pty pair, for what libmodbus will
// not do: sending damaged frames, and watching exactly which bytes come back
// (or that none do). Also a small CRC routine so tests can build frames.
#pragma once

#include <QByteArray>
#include <QString>

// Bitwise CRC-16 (poly 0xA001, init 0xFFFF); deliberately not the simulator's
// table-driven code. Its agreement with libmodbus is itself checked by a test.
quint16 testCrc16(const QByteArray &bytes);
QByteArray withCrc(QByteArray frame);
QByteArray fromHex(const char *text);

class RawPort
{
public:
    RawPort() = default;
    ~RawPort();

    RawPort(const RawPort &) = delete;
    RawPort &operator=(const RawPort &) = delete;

    bool open(const QString &path, QString *error);
    int fd() const { return m_fd; }

    bool write(const QByteArray &bytes);

    // Collects bytes until `count` have arrived or the time is up.
    QByteArray read(int count, int timeoutMs);

    // Waits for `quietMs` and returns whatever arrived meanwhile (normally nothing).
    QByteArray collectFor(int quietMs);

private:
    int m_fd = -1;
};
