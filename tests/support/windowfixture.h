// A main window over a fake serial link, in a private home directory, driven like an operator
// would: find controls by name, type, click, and deliver the sensor's answer.
#pragma once

#include "fakelinelink.h"
#include "clientarea.h"
#include "recordingmessages.h"
#include "windowdriver.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

class WindowFixture : public WindowDriver
{
public:
    // commSet is written to comm.set before start-up; an empty one leaves the file missing.
    explicit WindowFixture(const QByteArray &commSet = "1,9600\r\n", bool startUp = true);

    QString home() const { return m_home.path(); }
    ClientArea &window() { return *m_window; }
    RequestState &state() { return m_window->state(); }

    QByteArray lastWritten() const { return serial.written.isEmpty() ? QByteArray() : serial.written.last(); }

    FakeLineLink serial;
    RecordingMessages messages;

private:
    QTemporaryDir m_home;
    std::unique_ptr<ClientArea> m_window;
};
