/*
 * Shows each message in a modal box and returns once the operator closes it.
 */
#include "boxmessages.h"

#include <QMessageBox>

void BoxMessages::showMessage(const QString &text, const QString &title, MessageIcon icon)
{
    // Indexed by the value of icon, so the order must follow MessageIcon.
    static const QMessageBox::Icon icons[] = {QMessageBox::NoIcon, QMessageBox::Warning,
                                              QMessageBox::Information};
    QMessageBox box(icons[int(icon)], title, text, QMessageBox::Ok, m_parent);
    box.exec();
}
