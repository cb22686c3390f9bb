// Ties the simulated sensor to its serial line: frames what comes in, lets the
// model answer, puts the configured faults on the answer and logs every step
// on stdout as one line, so that tests can follow the conversation.
#pragma once

#include "answershaper.h"
#include "requestframer.h"
#include "sensormodel.h"
#include "serialline.h"

#include <QObject>
#include <QString>

namespace sim {

class Simulator : public QObject
{
    Q_OBJECT

public:
    Simulator(const SensorModel &model, const FaultPlan &faults, QObject *parent = nullptr);

    bool start(const QString &device, int baud, QString *error);
    void stop();

    // The tx line is then written once the answer's last byte has been drained, ending in
    // " @<CLOCK_MONOTONIC ns>" so that a reader can time the answer's trip to it.
    void setTimestamps(bool on);

signals:
    void lineLost(const QString &reason);

private:
    void onReceived(const QByteArray &bytes);

    SensorModel m_model;
    AnswerShaper m_shaper;
    RequestFramer m_framer;
    SerialLine m_line;
    bool m_timestamps = false;
};

// One line per event, flushed at once: a reader on a pipe must see it without delay.
void logLine(const char *tag, const QByteArray &payload);
void logHex(const char *tag, const QByteArray &bytes);

} // namespace sim
