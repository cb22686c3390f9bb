// The one seam through which the program tells the operator something: a modal box with one OK
// button. The window shows a real box; tests record what would have been shown.
#pragma once

#include <QString>

enum class MessageIcon { None, Warning, Information };

// One box as the operator sees it; every one the program shows comes from operatortexts.h.
struct OperatorMessage
{
    QString text;
    QString title;
    MessageIcon icon = MessageIcon::None;
};

class MessageSink
{
public:
    virtual ~MessageSink() = default;
    virtual void showMessage(const QString &text, const QString &title, MessageIcon icon) = 0;
    void show(const OperatorMessage &message) { showMessage(message.text, message.title, message.icon); }
};
