// Paints a log cell as one line of text laid out once and kept: the standard delegate shapes every
// visible cell's text again on each repaint, and the log repaints with every batch of new rows, so
// that shaping was most of what an open 通讯记录 window cost per poll.
#pragma once

#include <QCache>
#include <QStaticText>
#include <QStyledItemDelegate>

class CachedTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // A few screens of cells; the key holds the text and the width it was elided to.
    mutable QCache<QString, QStaticText> m_texts{4000};
};
