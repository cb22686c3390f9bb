#include "windowfixture.h"

#include "statuslight.h"

#include <QFile>
#include <QTest>

WindowFixture::WindowFixture(const QByteArray &commSet, bool startUp)
{
    if (!commSet.isEmpty()) {
        QFile file(m_home.filePath(QStringLiteral("comm.set")));
        file.open(QIODevice::WriteOnly);
        file.write(commSet);
    }
    m_window = std::make_unique<MainWindow>(serial, messages, m_home.path());
    if (startUp)
        m_window->startUp();
}

QString WindowFixture::text(const QString &box) const
{
    QWidget *widget = find(box);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        return plain->toPlainText();
    return widget->property("text").toString();
}

void WindowFixture::type(const QString &box, const QString &text)
{
    find<QLineEdit>(box)->setText(text);
}

void WindowFixture::click(const QString &button)
{
    QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton);
}

Light WindowFixture::light() const
{
    return find<StatusLight>(QStringLiteral("Picture2"))->front();
}
