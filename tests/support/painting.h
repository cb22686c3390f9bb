// The window as the screen shows it (not drawn afresh, as QWidget::grab() would), for tests that
// read what a window displays.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

inline QImage shownOnScreen(QWidget &window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}
