// A daemon that a feed test starts for itself on 127.0.0.1 at a free port (mosquitto, influxd,
// prometheus-node-exporter), waits for until its port takes connections, and stops at the end;
// plain HTTP requests to it, and a scrape's samples read back.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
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

// The three services as the tests run them, each with its data in folder and nothing but 127.0.0.1.
// mosquitto keeps its sessions across a restart (persistence in folder); extra is added to its
// configuration (anonymous clients are let in unless extra says otherwise).
bool startMosquitto(FeedService &service, const QString &folder, quint16 port, QString *error,
                    const QString &extra = QStringLiteral("allow_anonymous true\n"));
// influxd 1.x with its HTTP API on port, and the database made.
bool startInfluxd(FeedService &service, const QString &folder, quint16 port, const QString &database,
                  QString *error);
// node_exporter with only its textfile collector, reading the .prom files in textDir.
bool startNodeExporter(FeedService &service, const QString &textDir, quint16 port, QString *error);

// http://127.0.0.1:port/path with the query's values percent-encoded.
QUrl localUrl(quint16 port, const QString &path, const QList<QPair<QString, QString>> &query = {});

using Labels = QList<QPair<QString, QString>>;
// A sample's name and labels in one string, labels sorted, values unescaped, as the exporter's
// order of labels is its own.
QString sampleKey(const QString &name, Labels labels);
// The samples of an exposition by sampleKey(); comments and malformed lines are left out.
QMap<QString, double> parseExposition(const QByteArray &text);

} // namespace feedtest
