// 记录通讯到文件: every row of the traffic log appended to a CSV file as its transaction closes.
// A file that cannot be opened or written ends the recording and is reported once through the
// message seam; the line and the polling carry on as before.
#pragma once

#include "csvlogfile.h"
#include "transaction.h"

#include <QObject>

class MessageSink;

class TrafficRecorder : public QObject
{
    Q_OBJECT
public:
    explicit TrafficRecorder(MessageSink &messages, QObject *parent = nullptr);

    // Starts writing to path (emptied first); false, reported, when it cannot be opened.
    bool start(const QString &path);
    void stop();
    bool isRecording() const { return m_recording; }
    QString fileName() const { return m_file.fileName(); }

    // The name offered in the save dialog: the documents folder, the date and time.
    static QString suggestedPath(const QDateTime &now);

public slots:
    void addTransaction(const Transaction &transaction);

signals:
    void recordingChanged(bool recording);

private:
    void onFailed(const QString &path, const QString &reason);

    MessageSink &m_messages;
    CsvLogFile m_file;
    bool m_recording = false;
};
