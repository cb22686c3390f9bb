/*
 * Runs a server program as a child process, takes it as ready once its TCP port accepts a
 * connection, and talks to it with blocking HTTP calls. The functions that start a particular
 * service look up the program, write a configuration file if it needs one, and pass both to
 * FeedService::start(). A step that fails returns false with the reason in *error, and the steps
 * after it are not tried. influxd needs further requests after its port opens. parseExposition()
 * files samples under the keys sampleKey() builds, so a test finds a value by building the same
 * key.
 */
#include "feedservice.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <pwd.h>
#include <unistd.h>

namespace feedtest {

// Binding to port 0 lets the system choose. The listener closes on return, so the number is not
// reserved and should be used soon; 0 means that listening failed.
quint16 freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

QString findProgram(const QString &name)
{
    // Given a folder list, findExecutable() looks only there and not in PATH, so the two searches
    // are separate calls.
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/local/sbin", "/sbin"});
    return path;
}

FeedService::~FeedService()
{
    // QProcess's own destructor would kill a running program outright, without the chance to end
    // by itself that stop() gives.
    stop();
}

bool FeedService::start(const QString &program, const QStringList &arguments, quint16 port, QString *error,
                        int timeoutMs)
{
    // A service can be started again after stop(); output() then reports only the new run.
    m_output.clear();
    // Merging puts standard error into what readAll() returns, which is where mosquitto is told to
    // log.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(10000)) {
        *error = program + ": " + m_process.errorString();
        return false;
    }
    if (waitForPort(port, timeoutMs))
        return true;
    *error = m_process.state() == QProcess::NotRunning
                 ? program + " ended at once: " + output()
                 : QStringLiteral("%1 did not open port %2: %3").arg(program).arg(port).arg(output());
    // The program may still be running after a timeout; if it has ended, stop() returns at once.
    stop();
    return false;
}

// Gives up when the time is over or when the program has ended, so one that fails on its
// configuration doesn't cost the whole timeout.
bool FeedService::waitForPort(quint16 port, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200)) {
            probe.disconnectFromHost();
            return true;
        }
        // This is the pause between probes, and also where QProcess takes in output and notices
        // the program's end, as no event loop runs here. Without it state() would not change and
        // the loop would run to its deadline.
        m_process.waitForReadyRead(100);
    }
    return false;
}

void FeedService::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // A program that ignores SIGTERM for 15 seconds is killed, so that it doesn't outlive the test
    // and keep its port.
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString FeedService::output()
{
    // readAll() hands out each byte once, so the text is collected here and a later call still
    // returns everything since start().
    m_output += m_process.readAll();
    return QString::fromLocal8Bit(m_output);
}

// Blocks by running a local event loop until the reply finishes or the timer fires, whichever
// comes first.
HttpReply httpRequest(const QByteArray &method, const QUrl &url, const QByteArray &body, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Qt warns about a POST body without a content type and labels it as form data.
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/plain; charset=utf-8"));
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();

    HttpReply result;
    // Both signals quit the loop, so this test tells them apart. On a timeout status stays 0.
    if (!reply->isFinished()) {
        reply->abort();
        result.error = QStringLiteral("no answer from %1 within %2 ms").arg(url.toString()).arg(timeoutMs);
    } else {
        // Without an HTTP response the attribute is invalid and toInt() gives 0. An answer such as
        // 404 fills status, body and error together.
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError)
            result.error = reply->errorString();
    }
    reply->deleteLater();
    return result;
}

namespace {

QString userName()
{
    // getpwuid() returns null for a user id without an account entry, as can happen in a
    // container.
    const passwd *entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("root");
}

// The file is flushed and closed when it goes out of scope on return, before the caller starts the
// program that reads it.
bool writeText(const QString &path, const QByteArray &text, QString *error)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size())
        return true;
    *error = path + ": " + file.errorString();
    return false;
}

QString required(const QString &name, QString *error)
{
    const QString path = findProgram(name);
    if (path.isEmpty())
        *error = name + " is not installed";
    return path;
}

} // namespace

bool startMosquitto(FeedService &service, const QString &folder, quint16 port, QString *error,
                    const QString &extra)
{
    const QString mosquitto = required(QStringLiteral("mosquitto"), error);
    // The placeholders are filled before extra is joined on, so a percent sign in extra stays as
    // written.
    const QString config = QDir(folder).filePath(QStringLiteral("mosquitto.conf"));
    // "user" keeps a broker started as root from switching to a user that cannot write the folder.
    return !mosquitto.isEmpty() &&
           writeText(config,
                     QStringLiteral("listener %1 127.0.0.1\n"
                                    "persistence true\n"
                                    "persistence_location %2/\n"
                                    "log_dest stderr\n"
                                    "user %3\n")
                             .arg(port)
                             .arg(folder, userName())
                             .toUtf8() +
                         extra.toUtf8(),
                     error) &&
           service.start(mosquitto, {QStringLiteral("-c"), config}, port, error);
}

bool startInfluxd(FeedService &service, const QString &folder, quint16 port, const QString &database,
                  QString *error)
{
    const QString influxd = required(QStringLiteral("influxd"), error);
    // influxd listens on a second address besides HTTP; a free port of its own keeps it clear of
    // another influxd on the machine. Only the HTTP port is probed.
    const quint16 rpcPort = freePort();
    const QString config = QDir(folder).filePath(QStringLiteral("influxdb.conf"));
    if (influxd.isEmpty() ||
        !writeText(config,
                   QStringLiteral("reporting-disabled = true\n"
                                  "bind-address = \"127.0.0.1:%1\"\n"
                                  "[meta]\n  dir = \"%3/meta\"\n  logging-enabled = false\n"
                                  "[data]\n  dir = \"%3/data\"\n  wal-dir = \"%3/wal\"\n"
                                  "  query-log-enabled = false\n"
                                  "[monitor]\n  store-enabled = false\n"
                                  "[subscriber]\n  enabled = false\n"
                                  "[continuous_queries]\n  enabled = false\n"
                                  "[http]\n  bind-address = \"127.0.0.1:%2\"\n  log-enabled = false\n"
                                  "[logging]\n  level = \"warn\"\n")
                       .arg(rpcPort)
                       .arg(port)
                       .arg(folder)
                       .toUtf8(),
                   error) ||
        !service.start(influxd, {QStringLiteral("-config"), config}, port, error))
        return false;
    // The port opens a moment before the API answers.
    const QDeadlineTimer deadline(30000);
    // The deadline is checked only after a failed try, and one try may take httpRequest()'s
    // default of 15 seconds, so the wait can last nearly 45. A false return from here on leaves
    // the program running for the service's owner to stop.
    while (httpRequest("GET", localUrl(port, QStringLiteral("/ping"))).status != 204) {
        if (deadline.hasExpired()) {
            *error = QStringLiteral("influxd does not answer /ping: ") + service.output();
            return false;
        }
        QThread::msleep(100);
    }
    // The statement travels in the URL and the body is empty. The database name goes in unquoted,
    // so it must be a plain identifier.
    const HttpReply created =
        httpRequest("POST", localUrl(port, QStringLiteral("/query"),
                                     {{QStringLiteral("q"), "CREATE DATABASE " + database}}));
    if (created.status != 200) {
        *error =
            QStringLiteral("CREATE DATABASE: %1 %2").arg(created.status).arg(QString::fromUtf8(created.body));
        return false;
    }
    return true;
}

bool startNodeExporter(FeedService &service, const QString &textDir, quint16 port, QString *error)
{
    const QString exporter = required(QStringLiteral("prometheus-node-exporter"), error);
    // Everything is set on the command line, so no configuration file is written.
    return !exporter.isEmpty() &&
           service.start(exporter,
                         {QStringLiteral("--collector.disable-defaults"),
                          QStringLiteral("--collector.textfile"),
                          QStringLiteral("--collector.textfile.directory=") + textDir,
                          QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port),
                          QStringLiteral("--web.disable-exporter-metrics")},
                         port, error);
}

QUrl localUrl(quint16 port, const QString &path, const QList<QPair<QString, QString>> &query)
{
    QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    if (!query.isEmpty()) {
        QUrlQuery items;
        // QUrlQuery would leave a plus sign as it is, and servers commonly read that as a space;
        // encoded first, it goes out as %2B. Keys are added as given.
        for (const auto &[key, value] : query)
            items.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        url.setQuery(items);
    }
    return url;
}

// Labels b=2 and a=1 on m give "m{a=1", the separator, then "b=2}"; without labels the key is
// "m{}". The control character as separator keeps a comma inside a value from looking like a new
// label. Sorting works on the by-value copy.
QString sampleKey(const QString &name, Labels labels)
{
    std::sort(labels.begin(), labels.end());
    QStringList parts;
    for (const auto &[key, value] : labels)
        parts << key + '=' + value;
    return name + '{' + parts.join('\x1f') + '}';
}

// Walks each line with one index: name, optional labels, then the number. A sample that appears
// twice keeps its last value.
QMap<QString, double> parseExposition(const QByteArray &text)
{
    QMap<QString, double> samples;
    for (const QString &line : QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith('#'))
            continue;
        int i = 0;
        while (i < line.size() && line[i] != '{' && line[i] != ' ')
            ++i;
        const QString name = line.left(i);
        Labels labels;
        if (i < line.size() && line[i] == '{') {
            ++i;
            while (i < line.size() && line[i] != '}') {
                const int equals = line.indexOf('=', i);
                const QString key = line.mid(i, equals - i);
                // In m{a="x"} 5 the equals sign is at 3, so i becomes 5, the first character of
                // the value.
                i = equals + 2; // past ="
                QString value;
                while (i < line.size() && line[i] != '"') {
                    if (line[i] == '\\' && i + 1 < line.size()) {
                        ++i;
                        // A backslash followed by n is a line break; before any other character,
                        // such as a quote or a second backslash, it is dropped and that character
                        // kept.
                        value += line[i] == 'n' ? QChar('\n') : line[i];
                    } else {
                        value += line[i];
                    }
                    ++i;
                }
                labels.append({key, value});
                ++i; // past the closing quote
                if (i < line.size() && line[i] == ',')
                    ++i;
            }
            ++i; // past }
        }
        bool ok = false;
        // Only the first field counts, so a timestamp after the value is ignored: "m 5 1700" gives
        // 5.
        const double value = line.mid(i).trimmed().section(' ', 0, 0).toDouble(&ok);
        if (ok)
            samples.insert(sampleKey(name, labels), value);
    }
    return samples;
}

} // namespace feedtest
