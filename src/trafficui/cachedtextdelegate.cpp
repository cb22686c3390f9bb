#include "cachedtextdelegate.h"

#include <QApplication>
#include <QPainter>

void CachedTextDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    // Only what a log cell can hold: text, a colour and an alignment. The view has drawn the row's
    // shading already; the style's full item drawing (check box, icon, decoration, every role of
    // the model read) cost more than the text itself.
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled
                                           ? (option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive)
                                           : QPalette::Disabled;
    if (selected)
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }

    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect rect = option.rect.adjusted(margin, 0, -margin, 0);
    const QString key = QString::number(rect.width()) + u'\x1f' + text;
    QStaticText *shown = m_texts.object(key);
    if (!shown) {
        shown = new QStaticText(option.fontMetrics.elidedText(text, Qt::ElideRight, rect.width()));
        shown->setTextFormat(Qt::PlainText);
        shown->setPerformanceHint(QStaticText::AggressiveCaching);
        shown->prepare(QTransform(), option.font);
        m_texts.insert(key, shown);
    }

    // Problems come in the model's own colour (dark red), except where the selection is drawn.
    const QVariant foreground = selected ? QVariant() : index.data(Qt::ForegroundRole);
    const QColor color = foreground.isValid() ? foreground.value<QColor>()
                                              : option.palette.color(group, selected ? QPalette::HighlightedText
                                                                                     : QPalette::Text);
    const bool right = index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight;
    const QSizeF size = shown->size();
    const qreal x = right ? rect.right() + 1 - size.width() : rect.left();
    const qreal y = rect.top() + (rect.height() - size.height()) / 2;
    painter->save();
    painter->setFont(option.font);
    painter->setPen(color);
    painter->drawStaticText(QPointF(x, y), *shown);
    painter->restore();
}
