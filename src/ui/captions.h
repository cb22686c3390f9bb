// Captions that follow the language in force. A control keeps its caption's source text (the
// Chinese the program is written in) and the context it is translated in, so that a language
// change sets every caption again without rebuilding the window or touching what boxes hold.
#pragma once

#include <QString>

class QObject;
class QWidget;

// A caption as written in the source, and the Qt Linguist context it is translated in. Sources
// are marked where they stand with QT_TRANSLATE_NOOP(context, "...") so that lupdate finds them.
struct Caption
{
    const char *context;
    const char *source;

    QString translated() const;
};

namespace captions {

// Sets a label's or button's text, a frame's title, a menu's title or an action's text to the
// caption in the language in force, and keeps the caption for retranslate(). A frame is also named
// after its own title for screen readers.
void setCaption(QObject *object, const Caption &caption);
void setToolTip(QWidget *widget, const Caption &caption);
// For a control that has no caption or label of its own beside it.
void setAccessibleName(QWidget *widget, const Caption &caption);

// Sets every kept caption of root and its descendants, and of the items of every menu among them,
// again in the language now in force, and names each text box after the label whose buddy it is.
void retranslate(QObject *root);

// A caption as a screen reader should say it: no layout blanks between Chinese characters, no
// closing colon or equals sign, no mnemonic ampersand.
QString spokenName(const QString &caption);

} // namespace captions
