// Stands in for the operator in front of the program's real message boxes: a timer looks for the
// modal QMessageBox the program has opened, remembers what it says, lets a test act while it is
// open (the box runs its own event loop, so timers and serial events go on), then presses OK.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class BoxCloser : public QObject
{
    Q_OBJECT
public:
    struct Seen
    {
        QString text;
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
    };

    BoxCloser();

    // Runs on every look while a box is open; the box is closed once it returns true. None: at once.
    std::function<bool()> whileOpen;
    QList<Seen> seen;
    bool boxOpen() const { return !m_box.isNull(); }

private:
    void look();

    QTimer m_timer;
    QPointer<QMessageBox> m_box;
};
