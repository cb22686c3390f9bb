/*
 * Keeps each caption's context and source text as dynamic properties on the control itself and
 * shows the translation looked up from them. The three setters store first and then show;
 * retranslate() later reads the properties back through keptTranslation() and shows them again.
 * These properties are the only state the two passes share, so no list of controls is needed and
 * an entry goes away with its object. A label also lends its spoken name to its buddy.
 */
#include "captions.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QVariant>

namespace {

// The dynamic properties that keep a caption: context and source, UTF-8.
enum class Slot { Caption, ToolTip, AccessibleName };
// Indexed by Slot, so the order here has to follow the enumerators.
constexpr const char *SlotProperties[] = {"_kt_caption", "_kt_toolTip", "_kt_accessibleName"};

void keep(QObject *object, Slot slot, const Caption &caption)
{
    object->setProperty(SlotProperties[int(slot)],
                        QVariant::fromValue(QList<QByteArray>{caption.context, caption.source}));
}

QString keptTranslation(const QObject *object, Slot slot)
{
    const QList<QByteArray> kept = object->property(SlotProperties[int(slot)]).value<QList<QByteArray>>();
    // An unset property gives an empty list, so this check also keeps kept[0] and kept[1] within
    // range.
    if (kept.size() != 2)
        return {};
    return QCoreApplication::translate(kept[0].constData(), kept[1].constData());
}

bool isKept(const QObject *object, Slot slot)
{
    return object->property(SlotProperties[int(slot)]).isValid();
}

void showCaption(QObject *object, const QString &text)
{
    if (auto *label = qobject_cast<QLabel *>(object)) {
        label->setText(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(object)) {
        button->setText(text);
    } else if (auto *frame = qobject_cast<QGroupBox *>(object)) {
        frame->setTitle(text);
        // Unnamed, a frame nested in another is announced with the outer one's title.
        frame->setAccessibleName(captions::spokenName(text));
    } else if (auto *menu = qobject_cast<QMenu *>(object)) {
        menu->setTitle(text);
    } else if (auto *action = qobject_cast<QAction *>(object)) {
        action->setText(text);
    }
}

void retranslateOne(QObject *object)
{
    if (isKept(object, Slot::Caption))
        showCaption(object, keptTranslation(object, Slot::Caption));
    // Actions stop here: they are not widgets, and the cast below holds only for widgets.
    if (!object->isWidgetType())
        return;
    auto *widget = static_cast<QWidget *>(object);
    if (isKept(widget, Slot::ToolTip))
        widget->setToolTip(keptTranslation(widget, Slot::ToolTip));
    if (isKept(widget, Slot::AccessibleName))
        widget->setAccessibleName(keptTranslation(widget, Slot::AccessibleName));
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        QWidget *buddy = label->buddy();
        // A name set through setAccessibleName() wins over the label's. The label's caption was
        // renewed above, so the buddy gets its name in the new language.
        if (buddy && !isKept(buddy, Slot::AccessibleName)) {
            const QString name = captions::spokenName(label->text());
            buddy->setAccessibleName(name);
            // An editable list's text box is a control of its own to a screen reader.
            if (auto *combo = qobject_cast<QComboBox *>(buddy); combo && combo->lineEdit())
                combo->lineEdit()->setAccessibleName(name);
        }
    }
}

} // namespace

QString Caption::translated() const
{
    return QCoreApplication::translate(context, source);
}

namespace captions {

void setCaption(QObject *object, const Caption &caption)
{
    keep(object, Slot::Caption, caption);
    showCaption(object, caption.translated());
}

void setToolTip(QWidget *widget, const Caption &caption)
{
    keep(widget, Slot::ToolTip, caption);
    widget->setToolTip(caption.translated());
}

void setAccessibleName(QWidget *widget, const Caption &caption)
{
    keep(widget, Slot::AccessibleName, caption);
    widget->setAccessibleName(caption.translated());
}

void retranslate(QObject *root)
{
    retranslateOne(root);
    // The search goes through all levels but leaves out root, which is why root is handled first.
    const QList<QObject *> all = root->findChildren<QObject *>();
    for (QObject *object : all) {
        retranslateOne(object);
        // A menu's items may belong to whichever module put them there, not to the menu.
        if (auto *menu = qobject_cast<QMenu *>(object)) {
            // An action that is also a descendant of root is set twice, with the same result.
            const QList<QAction *> items = menu->actions();
            for (QAction *item : items)
                retranslateOne(item);
        }
    }
}

// Works in steps: "水 分(&M)：" loses the ampersand, then the blank between the two Han characters,
// then the colon, and ends as "水分(M)".
QString spokenName(const QString &caption)
{
    static const QRegularExpression blanksBetweenHan(QStringLiteral("(?<=\\p{Han})\\s+(?=\\p{Han})"));
    static const QRegularExpression closing(QStringLiteral("[\\s:：=]+$"));
    QString name = caption;
    // Of a doubled ampersand, which stands for a literal one, just the second is removed: "A&&B"
    // becomes "A&B".
    name.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    name.replace(blanksBetweenHan, QString());
    name.remove(closing);
    return name.simplified();
}

} // namespace captions
