/*
 * Reads and operates the window's controls by object name, each looked up through find(), which
 * aborts the run with qFatal when no control matches.
 */
#include "windowdriver.h"

#include "statuslight.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

QString WindowDriver::text(const QString &box) const
{
    QWidget *widget = find(box);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        return plain->toPlainText();
    // Other widgets answer through their text property; one without it gives an empty string.
    return widget->property("text").toString();
}

void WindowDriver::type(const QString &box, const QString &text)
{
    find<QLineEdit>(box)->setText(text);
}

void WindowDriver::click(const QString &button)
{
    QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton);
}

Light WindowDriver::light() const
{
    return find<StatusLight>(QStringLiteral("Picture2"))->front();
}
