// A subscriber for the MQTT tests, over libmosquitto with its own thread: it keeps every message that
// arrives, in order, and subscribes again whenever it reconnects.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

struct mosquitto;
struct mosquitto_message;

namespace feedtest {

struct MqttReceived
{
    QString topic;
    QByteArray payload;
};

class MqttWatcher
{
public:
    MqttWatcher() = default;
    ~MqttWatcher();

    MqttWatcher(const MqttWatcher &) = delete;
    MqttWatcher &operator=(const MqttWatcher &) = delete;

    // A persistent session makes the broker keep messages for the watcher while it is away (and,
    // with the broker's persistence on, across a restart of the broker).
    bool start(quint16 port, const QString &clientId, const QStringList &topics, bool persistentSession,
               QString *error, const QString &username = {}, const QString &password = {});

    QList<MqttReceived> messages() const;
    QList<MqttReceived> messages(const QString &topic) const;
    bool subscribed() const;

private:
    static void onConnect(mosquitto *mosq, void *self, int rc);
    static void onSubscribe(mosquitto *mosq, void *self, int mid, int count, const int *granted);
    static void onMessage(mosquitto *mosq, void *self, const mosquitto_message *message);

    mosquitto *m_mosq = nullptr;
    QStringList m_topics;
    mutable std::mutex m_mutex;
    QList<MqttReceived> m_messages;
    bool m_subscribed = false;
};

} // namespace feedtest
