#include "commandmonitorpanel.h"

#include "controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
constexpr char Context[] = "CommandMonitorPanel";
} // namespace

CommandMonitorPanel::CommandMonitorPanel(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("Frame1"));
    captions::setCaption(this, {Context, QT_TRANSLATE_NOOP("CommandMonitorPanel", "二次开发命令观察窗口")});
    setGeometry(twips(0, 9120, 12735, 1695));
    QLabel *sentLabel = makeLabel(this, QStringLiteral("Label1"),
                                  {Context, QT_TRANSLATE_NOOP("CommandMonitorPanel", "发送命令:")},
                                  twips(120, 240, 855, 255));
    txtCommand = makeBox(this, QStringLiteral("txtCommand"), QString(), twips(960, 240, 4575, 315));
    sentLabel->setBuddy(txtCommand);
    QLabel *receivedLabel = makeLabel(this, QStringLiteral("Label7"),
                                      {Context, QT_TRANSLATE_NOOP("CommandMonitorPanel", "接收命令:")},
                                      twips(120, 600, 855, 255));
    txtState = new QPlainTextEdit(this);
    receivedLabel->setBuddy(txtState);
    txtState->setObjectName(QStringLiteral("txtState"));
    txtState->setGeometry(twips(960, 600, 11655, 855));
    txtState->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}
