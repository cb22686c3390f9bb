// The one seam through which the program tells the operator something: a modal box with one OK
// button. The window shows a real box; tests record what would have been shown.
#pragma once

#include <QString>

enum class MessageIcon { None, Warning, Information };

// The title of every box that has none of its own.
inline QString programTitle()
{
    return QStringLiteral("KT7416R土壤水分温度传感器工具软件");
}

class MessageSink
{
public:
    virtual ~MessageSink() = default;
    virtual void showMessage(const QString &text, const QString &title, MessageIcon icon) = 0;
    void show(const QString &text) { showMessage(text, programTitle(), MessageIcon::None); }
};
