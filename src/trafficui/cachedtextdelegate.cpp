#include "cachedtextdelegate.h"

#include <QApplication>
#include <QPainter>

void CachedTextDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // Background, alternate rows, selection and focus as the style draws them, without the text.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (text.isEmpty())
        return;

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);
    const QString key = QString::number(rect.width()) + u'\x1f' + text;
    QStaticText *shown = m_texts.object(key);
    if (!shown) {
        shown = new QStaticText(opt.fontMetrics.elidedText(text, Qt::ElideRight, rect.width()));
        shown->setTextFormat(Qt::PlainText);
        shown->setPerformanceHint(QStaticText::AggressiveCaching);
        shown->prepare(QTransform(), opt.font);
        m_texts.insert(key, shown);
    }

    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    // initStyleOption has put the model's foreground (problems in dark red) into the palette.
    const QColor color = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const QSizeF size = shown->size();
    const qreal x = opt.displayAlignment & Qt::AlignRight ? rect.right() + 1 - size.width() : rect.left();
    const qreal y = rect.top() + (rect.height() - size.height()) / 2;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(color);
    painter->drawStaticText(QPointF(x, y), *shown);
    painter->restore();
}
