// The message seam for tests: remembers every box that would have been shown, and can run a
// callback while "showing" one, as a modal box lets timers and serial events through.
#pragma once

#include "messages.h"

#include <QList>
#include <functional>

struct RecordedMessage
{
    QString text;
    QString title;
    MessageIcon icon;
};

class RecordingMessages : public MessageSink
{
public:
    QList<RecordedMessage> shown;
    std::function<void()> whileShowing;

    void showMessage(const QString &text, const QString &title, MessageIcon icon) override
    {
        shown << RecordedMessage{text, title, icon};
        if (whileShowing)
            whileShowing();
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &m : shown)
            out << m.text;
        return out;
    }
};
