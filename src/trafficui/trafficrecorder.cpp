/*
 * Writes each closed transaction to a CSV file as rows while a recording runs. start() and stop()
 * switch it, and a file failure ends it through onFailed().
 */
#include "trafficrecorder.h"

#include "csvrows.h"
#include "messages.h"
#include "trafficdialogs.h"
#include "trafficrow.h"
#include "trafficuitexts.h"


TrafficRecorder::TrafficRecorder(MessageSink &messages, QObject *parent)
    : QObject(parent), m_messages(messages)
{
    connect(&m_file, &CsvLogFile::failed, this, &TrafficRecorder::onFailed);
}

QString TrafficRecorder::suggestedPath(const QDateTime &now)
{
    return inDocuments(QStringLiteral("kt-traffic-%1.csv").arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

bool TrafficRecorder::start(const QString &path)
{
    // A running recording is closed and announced as ended before the new one begins, even if the
    // new file then fails to open.
    stop();
    if (!m_file.open(path, csvrows::trafficHeader()))
        return false;
    m_recording = true;
    emit recordingChanged(true);
    return true;
}

void TrafficRecorder::stop()
{
    if (!m_recording)
        return;
    m_file.close();
    m_recording = false;
    emit recordingChanged(false);
}

void TrafficRecorder::addTransaction(const Transaction &transaction)
{
    if (!m_recording)
        return;
    for (const TrafficRow &row : trafficRows(transaction)) {
        // A failed append drops the transaction's remaining rows.
        if (!m_file.appendRow(csvrows::trafficFields(row)))
            return;
    }
}

void TrafficRecorder::onFailed(const QString &path, const QString &reason)
{
    // CsvLogFile has closed the file and stays silent from now on: this is the one report.
    const bool wasRecording = m_recording;
    // Cleared before the signal, so its receivers find isRecording() false. A failed open in
    // start() arrives here with it already false, and only the message follows.
    m_recording = false;
    if (wasRecording)
        emit recordingChanged(false);
    m_messages.show(trafficuitexts::recordingFailed(path, reason));
}
