// Building blocks of the window's fixed layout. Places and sizes are given in twips (15 to a
// pixel at 96 dpi) exactly as the layout was drawn; Qt's high-DPI scaling does the rest.
#pragma once

#include "captions.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

constexpr int TwipsPerPixel = 15;

QRect twips(int left, int top, int width, int height);

// The window's light grey, shared by frames, picture boxes and most labels.
QColor windowGrey();
// Text colours used by range hints and unit labels.
QColor hintRed();

// Captions follow the language in force (see captions.h); a label given as a plain string shows
// a value, not a caption, and stays as it is.
QGroupBox *makeFrame(QWidget *parent, const QString &name, const Caption &caption, const QRect &place);
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &place);
QLabel *makeLabel(QWidget *parent, const QString &name, const Caption &caption, const QRect &place);
QLabel *makeHint(QWidget *parent, const QString &name, const Caption &caption, const QRect &place);
QLineEdit *makeBox(QWidget *parent, const QString &name, const QString &text, const QRect &place,
                   bool centred = false);
QPushButton *makeButton(QWidget *parent, const QString &name, const Caption &caption, const QRect &place);

// One control of a frame laid out as a table: what it is, its name, its caption (or a box's or a
// value's text) and its place in twips. Captions are translated in the context makeControl is given.
// A Value is a centred label showing a figure the program sets, such as a counter: its text is not
// a caption, so a change of language leaves what it shows.
enum class ControlKind { Label, Hint, Value, Box, CentredBox, Button };
struct ControlRow
{
    ControlKind kind;
    const char *name;
    const char *caption;
    int left, top, width, height;
};
// context is the translation context of the row's caption (the panel's name).
QWidget *makeControl(QWidget *parent, const ControlRow &row, const char *context);
// Every row of a table, in order; the caller keeps the ones it acts on by their place in the table.
template <size_t N>
std::array<QWidget *, N> makeControls(QWidget *parent, const ControlRow (&rows)[N], const char *context)
{
    std::array<QWidget *, N> made{};
    for (size_t i = 0; i < N; ++i)
        made[i] = makeControl(parent, rows[i], context);
    return made;
}

// A straight stroke between two points given in twips, like the separators of the old layout.
class LineWidget : public QWidget
{
    Q_OBJECT
public:
    LineWidget(QWidget *parent, const QString &name, QPoint fromTwips, QPoint toTwips,
               QColor colour = Qt::black);
    QLine line() const { return m_line; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLine m_line; // in the widget's own pixels
    QColor m_colour;
};
