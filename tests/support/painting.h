// What a window shows, for tests of partial repaints: the regions a widget is asked to paint, and
// the window as the screen shows it (not drawn afresh, as QWidget::grab() would).
#pragma once

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QWidget>

// Install on a widget; gathers every region its paint events cover.
struct PaintedRegion : QObject
{
    QRegion region;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

inline QImage shownOnScreen(QWidget &window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}
