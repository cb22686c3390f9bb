// The program's message seam: a modal box with one OK button.
#pragma once

#include "messages.h"

class QWidget;

class BoxMessages : public MessageSink
{
public:
    explicit BoxMessages(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }
    void showMessage(const QString &text, const QString &title, MessageIcon icon) override;

private:
    QWidget *m_parent;
};
