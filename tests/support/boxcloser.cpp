/*
 * Polls every 10 ms for an active modal message box, records it, and closes it when whileOpen
 * allows.
 */
#include "boxcloser.h"

#include <QAbstractButton>
#include <QApplication>

BoxCloser::BoxCloser()
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &BoxCloser::look);
    m_timer.start();
}

void BoxCloser::look()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    // A box held open by whileOpen is seen on many looks but recorded once.
    if (box != m_box) {
        m_box = box;
        seen << Seen{box->text(), box->windowTitle(), box->icon(), box->standardButtons()};
    }
    if (whileOpen && !whileOpen())
        return;
    if (QAbstractButton *ok = box->button(QMessageBox::Ok))
        ok->click();
    else
        box->reject();
}
