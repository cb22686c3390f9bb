/*
 * Creates the controls of a fixed layout as children of a given parent, each with an object name
 * and a pixel rectangle. makeControl() turns one table row into pixels through twips() and passes
 * it to the maker for its kind. Makers that take a Caption go through captions::setCaption(), so
 * their text can be translated again later; those that take a plain string do not. LineWidget
 * works out its own rectangle from two end points and paints one stroke in it.
 */
#include "controls.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

QRect twips(int left, int top, int width, int height)
{
    // Integer division drops the remainder of each value separately: 225 twips give 15 pixels, and
    // 250 give 16.
    return QRect(left / TwipsPerPixel, top / TwipsPerPixel, width / TwipsPerPixel, height / TwipsPerPixel);
}

QColor windowGrey()
{
    return QColor(224, 224, 224);
}
QColor hintRed()
{
    return QColor(255, 0, 0);
}

QGroupBox *makeFrame(QWidget *parent, const QString &name, const Caption &caption, const QRect &place)
{
    auto *frame = new QGroupBox(parent);
    frame->setObjectName(name);
    captions::setCaption(frame, caption);
    frame->setGeometry(place);
    return frame;
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &place)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    // Wrapping starts above 20 pixels: a label 300 twips high (20 pixels) stays on one line, one
    // of 315 (21 pixels) wraps.
    label->setWordWrap(place.height() > 20);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLabel *makeLabel(QWidget *parent, const QString &name, const Caption &caption, const QRect &place)
{
    QLabel *label = makeLabel(parent, name, QString(), place);
    captions::setCaption(label, caption);
    return label;
}

QLabel *makeHint(QWidget *parent, const QString &name, const Caption &caption, const QRect &place)
{
    QLabel *label = makeLabel(parent, name, caption, place);
    // Changes a copy of the label's palette, so its other colours stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, hintRed());
    label->setPalette(palette);
    return label;
}

QLineEdit *makeBox(QWidget *parent, const QString &name, const QString &text, const QRect &place,
                   bool centred)
{
    auto *box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setGeometry(place);
    if (centred)
        box->setAlignment(Qt::AlignCenter);
    return box;
}

QPushButton *makeButton(QWidget *parent, const QString &name, const Caption &caption, const QRect &place)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    captions::setCaption(button, caption);
    button->setGeometry(place);
    // In a QDialog push buttons are auto-default, and Enter typed in a box could press one.
    button->setAutoDefault(false);
    return button;
}

QWidget *makeControl(QWidget *parent, const ControlRow &row, const char *context)
{
    const QString name = QString::fromUtf8(row.name);
    const Caption caption{context, row.caption};
    const QRect place = twips(row.left, row.top, row.width, row.height);
    switch (row.kind) {
    case ControlKind::Label:
        return makeLabel(parent, name, caption, place);
    case ControlKind::Hint:
        return makeHint(parent, name, caption, place);
    case ControlKind::Value: {
        // The plain-string overload keeps no caption, so retranslate() leaves the figure alone.
        // Centring then replaces the top-left alignment makeLabel() set.
        QLabel *label = makeLabel(parent, name, QString::fromUtf8(row.caption), place);
        label->setAlignment(Qt::AlignCenter);
        return label;
    }
    case ControlKind::Box:
    case ControlKind::CentredBox:
        return makeBox(parent, name, QString::fromUtf8(row.caption), place,
                       row.kind == ControlKind::CentredBox);
    case ControlKind::Button:
        return makeButton(parent, name, caption, place);
    }
    // Reached only if kind holds a value outside the enumerators.
    return nullptr;
}

LineWidget::LineWidget(QWidget *parent, const QString &name, QPoint fromTwips, QPoint toTwips, QColor colour)
    : QWidget(parent), m_colour(colour)
{
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Dividing a QPoint rounds to the nearest pixel, unlike twips(): 250 twips give 17 here and 16
    // there.
    const QPoint from = fromTwips / TwipsPerPixel;
    const QPoint to = toTwips / TwipsPerPixel;
    // From the smaller to the larger coordinate of the two points, plus a pixel for the pen. Not
    // QRect(from, to).normalized(): with swapped corners Qt 6 drops a pixel of the slant stroke.
    const QRect box = QRect(QPoint(qMin(from.x(), to.x()), qMin(from.y(), to.y())),
                            QPoint(qMax(from.x(), to.x()), qMax(from.y(), to.y())))
                          .adjusted(0, 0, 1, 1);
    setGeometry(box);
    // Painting uses the widget's own coordinates, so the box's corner is subtracted. From (300,
    // 150) to (150, 300) twips the ends are (20, 10) and (10, 20), the box starts at (10, 10), and
    // the line runs from (10, 0) to (0, 10).
    m_line = QLine(from - box.topLeft(), to - box.topLeft());
}

void LineWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    painter.drawLine(m_line);
}
