/*
 * Turns mouse and wheel input into zooming and scrolling of the chart. Left drags go to
 * QChartView's rubber band, while the wheel and the other buttons are handled here. Each path that
 * moves the range ends in operatorMoved().
 */
#include "trendchartview.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace {
// A left click that barely moves is a click, not a range to zoom into.
constexpr qreal MinimumZoomDragPx = 4;
// One notch of the wheel.
constexpr qreal WheelStep = 1.25;
} // namespace

TrendChartView::TrendChartView(QChart *chart, QWidget *parent) : QChartView(chart, parent)
{
    setRubberBand(QChartView::HorizontalRubberBand);
    setRenderHint(QPainter::Antialiasing, false);
}

void TrendChartView::zoomTimeAbout(qreal px, qreal factor)
{
    const QRectF area = chart()->plotArea();
    const qreal width = area.width() / factor;
    // Keeps the time under the pointer in place. With the plot from 100 to 600, px 300 and factor
    // 1.25, the rectangle runs from 140 to 540, and px lies two fifths across both.
    const qreal left = px - (px - area.left()) / factor;
    chart()->zoomIn(QRectF(left, area.top(), width, area.height()));
    emit operatorMoved();
}

void TrendChartView::panBy(qreal dx)
{
    chart()->scroll(dx, 0);
    emit operatorMoved();
}

void TrendChartView::wheelEvent(QWheelEvent *event)
{
    // Qt reports 120 per usual wheel notch. The division drops the remainder, so a delta of 60 is
    // ignored, while 240 gives two notches and a factor of 1.5625.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) {
        event->ignore();
        return;
    }
    zoomTimeAbout(event->position().x(), std::pow(WheelStep, notches));
    event->accept();
}

void TrendChartView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        m_panning = true;
        m_lastPan = event->position();
        event->accept();
        return;
    }
    m_pressAt = event->position();
    QChartView::mousePressEvent(event);
}

void TrendChartView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_panning) {
        const qreal dx = event->position().x() - m_lastPan.x();
        m_lastPan = event->position();
        // Dragging the plot to the right shows earlier times.
        panBy(-dx);
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void TrendChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_panning && (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)) {
        m_panning = false;
        event->accept();
        return;
    }
    // Only the horizontal distance counts, as the band selects a time range.
    const bool zoomed =
        event->button() == Qt::LeftButton && qAbs(event->position().x() - m_pressAt.x()) >= MinimumZoomDragPx;
    if (event->button() == Qt::LeftButton && !zoomed) {
        // Let the rubber band go without zooming into a sliver.
        setRubberBand(QChartView::NoRubberBand);
        QChartView::mouseReleaseEvent(event);
        setRubberBand(QChartView::HorizontalRubberBand);
        return;
    }
    QChartView::mouseReleaseEvent(event);
    if (zoomed)
        emit operatorMoved();
}
