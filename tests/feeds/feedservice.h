// A daemon that a feed test starts for itself on 127.0.0.1 at a free port (mosquitto, influxd,
// prometheus-node-exporter), waits for until its port takes connections, and stops at the end;
// and plain HTTP requests to it.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace feedtest {

// A port nothing listens on just now.
quint16 freePort();
// The program's full path, also from the sbin folders a user's PATH may leave out; empty if missing.
QString findProgram(const QString &name);

class FeedService
{
public:
    FeedService() = default;
    ~FeedService();

    FeedService(const FeedService &) = delete;
    FeedService &operator=(const FeedService &) = delete;

    // Starts it and waits until 127.0.0.1:port takes connections (or it ends, or the time is up).
    bool start(const QString &program, const QStringList &arguments, quint16 port, QString *error,
               int timeoutMs = 30000);
    // Whether 127.0.0.1:port takes connections within the time, for a second port of the same service.
    bool waitForPort(quint16 port, int timeoutMs = 30000);
    // SIGTERM, then waits for it to end.
    void stop();
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // What it printed, for a failing test's message.
    QString output();

private:
    QProcess m_process;
    QByteArray m_output;
};

struct HttpReply
{
    int status = 0; // 0: no answer
    QByteArray body;
    QString error;
};

HttpReply httpRequest(const QByteArray &method, const QUrl &url, const QByteArray &body = {},
                      int timeoutMs = 15000);

} // namespace feedtest
