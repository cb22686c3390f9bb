/*
 * Builds a group box with a one-line command field and a multi-line answer field, each made the
 * buddy of its label. Nothing here writes text into either field.
 */
#include "commandmonitorpanel.h"

#include "controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
// Must equal the literal in each QT_TRANSLATE_NOOP below, or the lookup finds no translation.
constexpr char Context[] = "CommandMonitorPanel";
} // namespace

CommandMonitorPanel::CommandMonitorPanel(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("Frame1"));
    captions::setCaption(this, {Context, QT_TRANSLATE_NOOP("CommandMonitorPanel", "二次开发命令观察窗口")});
    setGeometry(twips(0, 9120, 12735, 1695));
    const ControlRow rows[] = {
        {ControlKind::Label, "Label1", QT_TRANSLATE_NOOP("CommandMonitorPanel", "发送命令:"), 120, 240, 855, 255},
        {ControlKind::Box, "txtCommand", "", 960, 240, 4575, 315},
        {ControlKind::Label, "Label7", QT_TRANSLATE_NOOP("CommandMonitorPanel", "接收命令:"), 120, 600, 855, 255},
    };
    // The indexes below follow the order of rows: 0 and 2 are labels, 1 is the box. Reordering
    // rows would break the static_casts.
    const auto made = makeControls(this, rows, Context);
    txtCommand = static_cast<QLineEdit *>(made[1]);
    static_cast<QLabel *>(made[0])->setBuddy(txtCommand);
    // The answer runs to several lines: a plain text box, which a row does not make.
    txtState = new QPlainTextEdit(this);
    static_cast<QLabel *>(made[2])->setBuddy(txtState);
    txtState->setObjectName(QStringLiteral("txtState"));
    txtState->setGeometry(twips(960, 600, 11655, 855));
    txtState->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}
