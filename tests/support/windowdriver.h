// Drives the main window the way an operator does: finds controls by their object names, types
// into boxes, clicks buttons and reads what the window shows. Shared by the fixtures over the fake
// serial link and over the real line.
#pragma once

#include "statuslight.h"

#include <QString>
#include <QWidget>


class WindowDriver
{
public:
    template <typename T = QWidget> T *find(const QString &name) const
    {
        T *widget = m_root ? m_root->findChild<T *>(name) : nullptr;
        if (!widget)
            qFatal("no control named %s", qPrintable(name));
        return widget;
    }
    QString text(const QString &box) const;
    void type(const QString &box, const QString &text);
    void click(const QString &button);
    Light light() const;

protected:
    void drive(QWidget *root) { m_root = root; }

private:
    QWidget *m_root = nullptr;
};
