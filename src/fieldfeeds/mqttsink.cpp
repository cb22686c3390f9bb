// The MQTT output over libmosquitto. libmosquitto's own thread keeps the connection: it connects,
// reconnects with a growing delay while the broker is away and calls back here on the way. The
// logger's thread only queues: each state message waits in a bounded queue of ours until the broker
// is there, and leaves it in order, a few at a time, each held until the broker acknowledges it.
#include "fieldfeeds.h"
#include "mqttmessages.h"
#include "sensorliveness.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSysInfo>

#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <unistd.h>

namespace fieldfeeds {

namespace {

constexpr int QoS = 1;
// State messages handed to libmosquitto at once and not yet acknowledged; below its own limit of
// 20 in flight, so that the discovery configs sent on a connect still find room.
constexpr std::size_t InFlightLimit = 10;
// Between attempts to reach the broker: 1 s, then 2 s for as long as it stays away, so that the
// logger is back within 2 s of the broker. An attempt on 127.0.0.1 or a site's network costs little.
constexpr unsigned ReconnectDelayS = 1;
constexpr unsigned ReconnectDelayMaxS = 2;
// While the broker stays away the journal hears of it at most this often.
constexpr auto SummaryInterval = std::chrono::seconds(60);
// Until the first attempt has an outcome, "not reached" would be said only to be taken back.
const QString NotConnectedYet = QStringLiteral("not connected yet");

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString sensorKey(const fieldlog::SensorId &sensor)
{
    return sensor.bus + u'\n' + QString::number(sensor.address);
}

class MqttSink : public fieldlog::ReadingSink
{
public:
    explicit MqttSink(const fieldlog::MqttOutput &settings) : m_settings(settings) {}

    ~MqttSink() override
    {
        if (!m_mosq)
            return;
        {
            std::unique_lock lock(m_mutex);
            if (m_connected) {
                // Said before a clean disconnect, which (unlike a lost connection) sends no last will.
                int mid = 0;
                const QByteArray topic = availabilityTopic(m_settings).toUtf8();
                if (mosquitto_publish(m_mosq, &mid, topic.constData(), 7, "offline", QoS, true) ==
                    MOSQ_ERR_SUCCESS) {
                    m_awaitedMid = mid;
                    m_changed.wait_for(lock, std::chrono::seconds(2),
                                       [this] { return m_awaitedMid == 0 || !m_connected; });
                }
            }
        }
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, false);
        mosquitto_destroy(m_mosq);
    }

    bool start(QString *error)
    {
        initLibrary();
        QString clientId = m_settings.clientId;
        if (clientId.isEmpty())
            clientId = QStringLiteral("kt-sensor-%1-%2").arg(QSysInfo::machineHostName()).arg(::getpid());
        m_mosq = mosquitto_new(clientId.toUtf8().constData(), true, this);
        if (!m_mosq)
            return fail(error, QStringLiteral("cannot create an MQTT client"));

        const QByteArray status = availabilityTopic(m_settings).toUtf8();
        if (mosquitto_will_set(m_mosq, status.constData(), 7, "offline", QoS, true) != MOSQ_ERR_SUCCESS)
            return fail(error, QStringLiteral("the availability topic %1 is not a valid topic")
                                   .arg(availabilityTopic(m_settings)));
        if (!m_settings.username.isEmpty()) {
            const QByteArray user = m_settings.username.toUtf8();
            const QByteArray password = m_settings.password.toUtf8();
            mosquitto_username_pw_set(m_mosq, user.constData(),
                                      m_settings.password.isEmpty() ? nullptr : password.constData());
        }
        if (m_settings.tls && !setUpTls(error))
            return false;

        mosquitto_connect_callback_set(m_mosq, &MqttSink::onConnect);
        mosquitto_disconnect_callback_set(m_mosq, &MqttSink::onDisconnect);
        mosquitto_publish_callback_set(m_mosq, &MqttSink::onPublish);
        mosquitto_log_callback_set(m_mosq, &MqttSink::onLog);
        mosquitto_reconnect_delay_set(m_mosq, ReconnectDelayS, ReconnectDelayMaxS, false);

        {
            std::lock_guard lock(m_mutex);
            m_lastError = NotConnectedYet;
        }
        const QByteArray host = m_settings.host.toUtf8();
        const int rc = mosquitto_connect_async(m_mosq, host.constData(), m_settings.port,
                                               qMax(5, m_settings.keepaliveSeconds));
        if (rc == MOSQ_ERR_INVAL)
            return fail(error, QStringLiteral("MQTT: %1:%2 is not a broker's address")
                                   .arg(m_settings.host)
                                   .arg(m_settings.port));
        // Any other failure (the broker not there yet) is the loop thread's to retry.
        if (rc != MOSQ_ERR_SUCCESS) {
            std::lock_guard lock(m_mutex);
            m_lastError = describe(rc);
        }
        if (mosquitto_loop_start(m_mosq) != MOSQ_ERR_SUCCESS)
            return fail(error, QStringLiteral("cannot start the MQTT client's thread"));
        return true;
    }

    void write(const fieldlog::FieldReading &reading) override
    {
        std::lock_guard lock(m_mutex);
        const QString key = sensorKey(reading.sensor);
        if (!m_sensors.contains(key)) {
            m_sensors.insert(key, reading.sensor);
            m_sensorOrder.append(key);
            if (m_connected)
                publishDiscovery(reading.sensor);
        }
        // Online with its first sound answer; offline only when the sweeps say so.
        m_liveness.polled(reading);
        if (m_liveness.of(reading.sensor).answering() && !m_online.value(key))
            publishAvailability(reading.sensor);
        m_pending.push_back({stateTopic(m_settings, reading.sensor), stateJson(reading), false});
        while (!m_pending.empty() && m_pending.size() + m_inFlight.size() > queueLimit()) {
            m_pending.pop_front();
            ++m_dropped;
        }
        pump();
    }

    void sweepDone(const QString &bus, const QList<fieldlog::SensorTally> &tallies) override
    {
        std::lock_guard lock(m_mutex);
        for (const fieldlog::SensorId &sensor : m_liveness.sweepDone(bus, tallies)) {
            const QString key = sensorKey(sensor);
            const bool answering = m_liveness.of(sensor).answering();
            if (m_sensors.contains(key) && (!m_online.contains(key) || m_online.value(key) != answering))
                publishAvailability(sensor);
        }
    }

    void flush() override
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(5),
                           [this] { return m_pending.empty() && m_inFlight.isEmpty(); });
    }

    // The logger asks after every write and sweep and says what changed, so the journal moves on
    // here: one line when the broker goes away, a summary at most once a minute while it stays away,
    // one line when it is back (held for this call, gone at the next).
    QString problem() const override
    {
        std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        const QString broker = QStringLiteral("MQTT broker %1:%2").arg(m_settings.host).arg(m_settings.port);
        const std::size_t held = m_pending.size() + std::size_t(m_inFlight.size());
        switch (m_journal) {
        case Journal::Quiet:
        case Journal::Back:
            if (!m_connected && reasonKnown()) {
                m_journal = Journal::Away;
                m_droppedBefore = m_dropped;
                m_line = QStringLiteral("%1 not reached (%2); readings are held").arg(broker, reason());
                m_lineAt = now;
            } else if (m_journal == Journal::Back) {
                m_journal = Journal::Quiet;
                m_line.clear();
            } else if (m_dropped > m_droppedBefore &&
                       (m_line.isEmpty() || now - m_lineAt >= SummaryInterval)) {
                // The broker there but slower than the polls: said as seldom as its absence.
                m_droppedBefore = m_dropped;
                m_line = QStringLiteral("%1 MQTT readings dropped, the oldest first: the queue holds %2")
                             .arg(m_dropped)
                             .arg(m_settings.queueLimit);
                m_lineAt = now;
            }
            break;
        case Journal::Away:
            if (m_connected) {
                m_journal = Journal::Back;
                m_line = QStringLiteral("%1 reached again; %2 held readings are being sent%3")
                             .arg(broker)
                             .arg(m_heldAtConnect)
                             .arg(droppedSince());
                m_droppedBefore = m_dropped;
            } else if (now - m_lineAt >= SummaryInterval) {
                m_line = QStringLiteral("%1 still not reached; %2 readings held%3")
                             .arg(broker)
                             .arg(held)
                             .arg(droppedSince());
                m_lineAt = now;
            }
            break;
        }
        return m_line;
    }

private:
    static bool fail(QString *error, const QString &why)
    {
        if (error)
            *error = why;
        return false;
    }

    static QString describe(int rc)
    {
        if (rc == MOSQ_ERR_ERRNO)
            return QString::fromLocal8Bit(strerror(errno));
        return QString::fromUtf8(mosquitto_strerror(rc));
    }

    bool setUpTls(QString *error)
    {
        for (const QString &file : {m_settings.caFile, m_settings.certFile, m_settings.keyFile}) {
            if (!file.isEmpty() && !QFileInfo(file).isReadable())
                return fail(error, QStringLiteral("MQTT TLS: cannot read %1").arg(file));
        }
        if (m_settings.certFile.isEmpty() != m_settings.keyFile.isEmpty())
            return fail(
                error,
                QStringLiteral("MQTT TLS: a client certificate needs its key, and a key its certificate"));
        const QByteArray ca = m_settings.caFile.toUtf8();
        const QByteArray cert = m_settings.certFile.toUtf8();
        const QByteArray key = m_settings.keyFile.toUtf8();
        // Without a file of its own the broker's certificate is checked against the system's authorities.
        const char *caFile = ca.isEmpty() ? nullptr : ca.constData();
        const char *caPath = ca.isEmpty() ? "/etc/ssl/certs" : nullptr;
        const int rc = mosquitto_tls_set(m_mosq, caFile, caPath, cert.isEmpty() ? nullptr : cert.constData(),
                                         key.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return fail(error, QStringLiteral("MQTT TLS: %1").arg(describe(rc)));
        return true;
    }

    // With m_mutex held.
    bool reasonKnown() const { return m_lastError != NotConnectedYet || !logError().isEmpty(); }

    QString logError() const
    {
        std::lock_guard logLock(m_logMutex);
        return m_logError;
    }

    QString reason() const
    {
        const QString logged = logError();
        if (m_lastError == NotConnectedYet)
            return logged;
        return logged.isEmpty() ? m_lastError : m_lastError + QStringLiteral(": ") + logged;
    }

    // With m_mutex held: the readings dropped while the broker has been away, if any.
    QString droppedSince() const
    {
        if (m_dropped == m_droppedBefore)
            return {};
        return QStringLiteral(", %1 dropped, the oldest first: the queue holds %2")
            .arg(m_dropped - m_droppedBefore)
            .arg(m_settings.queueLimit);
    }

    std::size_t queueLimit() const { return std::size_t(qMax(1, m_settings.queueLimit)); }

    // With m_mutex held. Sends what the queue holds while the broker is there, in order.
    void pump()
    {
        // Readings in flight count against the queue's bound too, so a small bound allows fewer.
        const std::size_t inFlightLimit = std::min(InFlightLimit, queueLimit());
        while (m_connected && !m_resending && !m_pending.empty() &&
               std::size_t(m_inFlight.size()) < inFlightLimit) {
            const MqttMessage &message = m_pending.front();
            const QByteArray topic = message.topic.toUtf8();
            int mid = 0;
            const int rc = mosquitto_publish(m_mosq, &mid, topic.constData(), int(message.payload.size()),
                                             message.payload.constData(), QoS, message.retain);
            if (rc != MOSQ_ERR_SUCCESS) {
                m_lastError = describe(rc);
                return;
            }
            m_inFlight.insert(mid);
            m_pending.pop_front();
        }
    }

    // With m_mutex held. Configs are not queued: each connect sends them all again.
    void publishDiscovery(const fieldlog::SensorId &sensor)
    {
        for (const MqttMessage &message : discoveryConfigs(m_settings, sensor)) {
            const QByteArray topic = message.topic.toUtf8();
            mosquitto_publish(m_mosq, nullptr, topic.constData(), int(message.payload.size()),
                              message.payload.constData(), QoS, message.retain);
        }
    }

    // With m_mutex held. Retained, so Home Assistant started later learns it; not queued, since only
    // the latest counts and each connect sends them all again.
    void publishAvailability(const fieldlog::SensorId &sensor)
    {
        const bool online = m_liveness.of(sensor).answering();
        m_online.insert(sensorKey(sensor), online);
        if (!m_connected)
            return;
        const QByteArray topic = sensorAvailabilityTopic(m_settings, sensor).toUtf8();
        const QByteArray payload = online ? QByteArrayLiteral("online") : QByteArrayLiteral("offline");
        mosquitto_publish(m_mosq, nullptr, topic.constData(), int(payload.size()), payload.constData(), QoS,
                          true);
    }

    static void onConnect(mosquitto *mosq, void *self, int rc)
    {
        auto *sink = static_cast<MqttSink *>(self);
        std::lock_guard lock(sink->m_mutex);
        if (rc != 0) {
            sink->m_lastError =
                QStringLiteral("refused: %1").arg(QString::fromUtf8(mosquitto_connack_string(rc)));
            return;
        }
        sink->m_connected = true;
        sink->m_heldAtConnect = sink->m_pending.size() + std::size_t(sink->m_inFlight.size());
        sink->m_lastError.clear();
        {
            std::lock_guard logLock(sink->m_logMutex);
            sink->m_logError.clear();
        }
        const QByteArray status = availabilityTopic(sink->m_settings).toUtf8();
        mosquitto_publish(mosq, nullptr, status.constData(), 6, "online", QoS, true);
        for (const QString &key : std::as_const(sink->m_sensorOrder)) {
            sink->publishDiscovery(sink->m_sensors.value(key));
            sink->publishAvailability(sink->m_sensors.value(key));
        }
        // libmosquitto sends again what was in flight when the connection broke, but only after this
        // callback returns: newer readings wait until those are through, so the order holds.
        sink->m_resending = !sink->m_inFlight.isEmpty();
        sink->pump();
        sink->m_changed.notify_all();
    }

    static void onDisconnect(mosquitto *, void *self, int rc)
    {
        auto *sink = static_cast<MqttSink *>(self);
        std::lock_guard lock(sink->m_mutex);
        // A refused connection ends here too; its reason says more than that it ended.
        if (sink->m_connected)
            sink->m_lastError = rc == 0 ? QStringLiteral("disconnected") : QStringLiteral("connection lost");
        else if (sink->m_lastError == NotConnectedYet || sink->m_lastError.isEmpty())
            sink->m_lastError = describe(rc);
        sink->m_connected = false;
        sink->m_changed.notify_all();
    }

    static void onPublish(mosquitto *, void *self, int mid)
    {
        auto *sink = static_cast<MqttSink *>(self);
        std::lock_guard lock(sink->m_mutex);
        if (mid == sink->m_awaitedMid)
            sink->m_awaitedMid = 0;
        if (sink->m_inFlight.remove(mid)) {
            if (sink->m_inFlight.isEmpty())
                sink->m_resending = false;
            sink->pump();
        }
        sink->m_changed.notify_all();
    }

    // libmosquitto says why a TLS handshake failed only in its log. The log is called from either
    // thread, also from inside mosquitto_publish() while m_mutex is held: it has a lock of its own.
    static void onLog(mosquitto *, void *self, int level, const char *text)
    {
        if (level != MOSQ_LOG_ERR)
            return;
        auto *sink = static_cast<MqttSink *>(self);
        std::lock_guard lock(sink->m_logMutex);
        sink->m_logError = QString::fromUtf8(text);
    }

    const fieldlog::MqttOutput m_settings;
    mosquitto *m_mosq = nullptr;

    // Everything below is shared with libmosquitto's thread.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_connected = false;
    bool m_resending = false;
    QString m_lastError;
    std::deque<MqttMessage> m_pending;
    QSet<int> m_inFlight;
    quint64 m_dropped = 0;
    int m_awaitedMid = 0;
    QHash<QString, fieldlog::SensorId> m_sensors;
    QStringList m_sensorOrder;
    LivenessBook m_liveness;
    QHash<QString, bool> m_online; // what each sensor's availability was last set to
    std::size_t m_heldAtConnect = 0;

    // What the journal was last told, moved on by problem() alone.
    enum class Journal { Quiet, Away, Back };
    mutable Journal m_journal = Journal::Quiet;
    mutable QString m_line;
    mutable std::chrono::steady_clock::time_point m_lineAt;
    mutable quint64 m_droppedBefore = 0; // m_dropped when the journal last counted them

    mutable std::mutex m_logMutex;
    QString m_logError; // the last error libmosquitto logged since the last connect
};

} // namespace

std::unique_ptr<fieldlog::ReadingSink> makeMqttSink(const fieldlog::MqttOutput &settings, QString *error)
{
    auto sink = std::make_unique<MqttSink>(settings);
    if (!sink->start(error))
        return nullptr;
    return sink;
}

} // namespace fieldfeeds
