// A main window over a fake serial control, in a private home directory, driven like an operator
// would: find controls by name, type, click, and deliver the sensor's answer.
#pragma once

#include "fakeserialcontrol.h"
#include "mainwindow.h"
#include "recordingmessages.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

class StatusLight;
enum class Light;

class WindowFixture
{
public:
    // commSet is written to comm.set before start-up; an empty one leaves the file missing.
    explicit WindowFixture(const QByteArray &commSet = "1,9600\r\n", bool startUp = true);

    QString home() const { return m_home.path(); }
    MainWindow &window() { return *m_window; }
    RequestState &state() { return m_window->state(); }

    template <typename T = QWidget> T *find(const QString &name) const
    {
        T *widget = m_window->findChild<T *>(name);
        if (!widget)
            qFatal("no control named %s", qPrintable(name));
        return widget;
    }
    QString text(const QString &box) const;
    void type(const QString &box, const QString &text);
    void click(const QString &button);
    Light light() const;
    QByteArray lastWritten() const { return serial.written.isEmpty() ? QByteArray() : serial.written.last(); }

    FakeSerialControl serial;
    RecordingMessages messages;

private:
    QTemporaryDir m_home;
    std::unique_ptr<MainWindow> m_window;
};
