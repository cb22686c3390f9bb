/*
 * Runs one libmosquitto client on the library's own thread and collects what it receives. start()
 * registers the callbacks, connects and starts that thread; from then on the callbacks fill
 * m_messages and m_subscribed under m_mutex, and the getters read them under the same lock.
 * m_topics has no lock, so it is set before the thread starts.
 */
#include "mqttwatcher.h"

#include <mosquitto.h>

namespace feedtest {

MqttWatcher::~MqttWatcher()
{
    if (!m_mosq)
        return;
    // Order matters: loop_stop without force waits for the thread to end, which the disconnect
    // brings about, and the client may be freed only after that.
    mosquitto_disconnect(m_mosq);
    mosquitto_loop_stop(m_mosq, false);
    mosquitto_destroy(m_mosq);
}

bool MqttWatcher::start(quint16 port, const QString &clientId, const QStringList &topics,
                        bool persistentSession, QString *error, const QString &username,
                        const QString &password)
{
    mosquitto_lib_init();
    m_topics = topics;
    m_mosq = mosquitto_new(clientId.toUtf8().constData(), !persistentSession, this);
    if (!m_mosq) {
        *error = "mosquitto_new failed";
        return false;
    }
    mosquitto_connect_callback_set(m_mosq, &MqttWatcher::onConnect);
    mosquitto_subscribe_callback_set(m_mosq, &MqttWatcher::onSubscribe);
    mosquitto_message_callback_set(m_mosq, &MqttWatcher::onMessage);
    mosquitto_reconnect_delay_set(m_mosq, 1, 1, false);
    if (!username.isEmpty())
        mosquitto_username_pw_set(m_mosq, username.toUtf8().constData(), password.toUtf8().constData());
    // Success means the connection was made, not that the broker accepted the client; wait for
    // subscribed() before publishing.
    int rc = mosquitto_connect(m_mosq, "127.0.0.1", port, 30);
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_loop_start(m_mosq);
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = QString::fromUtf8(mosquitto_strerror(rc));
        return false;
    }
    return true;
}

QList<MqttReceived> MqttWatcher::messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

QList<MqttReceived> MqttWatcher::messages(const QString &topic) const
{
    QList<MqttReceived> found;
    // messages() locks and returns a copy; holding the lock here as well would deadlock, since
    // std::mutex is not recursive.
    for (const MqttReceived &message : messages())
        if (message.topic == topic)
            found.append(message);
    return found;
}

bool MqttWatcher::subscribed() const
{
    std::lock_guard lock(m_mutex);
    return m_subscribed;
}

void MqttWatcher::onConnect(mosquitto *mosq, void *self, int rc)
{
    if (rc != 0)
        return;
    auto *watcher = static_cast<MqttWatcher *>(self);
    for (const QString &topic : watcher->m_topics)
        mosquitto_subscribe(mosq, nullptr, topic.toUtf8().constData(), 1);
}

void MqttWatcher::onSubscribe(mosquitto *, void *self, int, int, const int *)
{
    auto *watcher = static_cast<MqttWatcher *>(self);
    std::lock_guard lock(watcher->m_mutex);
    // Set by the first acknowledgement and kept through a reconnect.
    watcher->m_subscribed = true;
}

void MqttWatcher::onMessage(mosquitto *, void *self, const struct mosquitto_message *message)
{
    auto *watcher = static_cast<MqttWatcher *>(self);
    // The library frees the message after the callback, so topic and payload are copied.
    std::lock_guard lock(watcher->m_mutex);
    watcher->m_messages.append(
        {QString::fromUtf8(message->topic),
         QByteArray(static_cast<const char *>(message->payload), message->payloadlen)});
}

} // namespace feedtest
