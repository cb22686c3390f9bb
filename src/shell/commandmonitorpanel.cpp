#include "commandmonitorpanel.h"

#include "controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

CommandMonitorPanel::CommandMonitorPanel(QWidget *parent)
    : QGroupBox(QStringLiteral("二次开发命令观察窗口"), parent)
{
    setObjectName(QStringLiteral("Frame1"));
    setGeometry(twips(0, 9120, 12735, 1695));
    makeLabel(this, QStringLiteral("Label1"), QStringLiteral("发送命令:"), twips(120, 240, 855, 255));
    txtCommand = makeBox(this, QStringLiteral("txtCommand"), QString(), twips(960, 240, 4575, 315));
    makeLabel(this, QStringLiteral("Label7"), QStringLiteral("接收命令:"), twips(120, 600, 855, 255));
    txtState = new QPlainTextEdit(this);
    txtState->setObjectName(QStringLiteral("txtState"));
    txtState->setGeometry(twips(960, 600, 11655, 855));
    txtState->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}
