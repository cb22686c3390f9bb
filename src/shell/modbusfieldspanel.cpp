/*
 * Builds a group box holding one row of label and edit box pairs from a table. The constructor
 * walks the table, makes each pair and stores the box in the panel's matching public pointer.
 */
#include "modbusfieldspanel.h"

#include "controls.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

namespace {
struct Field
{
    ControlRow label;
    ControlRow box;
    // A pointer to member, so the table can name which of the panel's pointers receives the box
    // before any panel exists.
    QLineEdit *ModbusFieldsPanel::*kept;
};

const Field fields[] = {
    {{ControlKind::Label, "Label8_0", QT_TRANSLATE_NOOP("ModbusFieldsPanel", "设备地址"), 120, 360, 855, 255},
     {ControlKind::CentredBox, "txtStationID", "", 840, 360, 495, 270},
     &ModbusFieldsPanel::txtStationID},
    {{ControlKind::Label, "Label8_3", QT_TRANSLATE_NOOP("ModbusFieldsPanel", "功 能 码"), 1560, 360, 855, 255},
     {ControlKind::CentredBox, "txtFunID", "3", 2280, 360, 495, 270},
     &ModbusFieldsPanel::txtFunID},
    {{ControlKind::Label, "Label8_1", QT_TRANSLATE_NOOP("ModbusFieldsPanel", "超始地址"), 2880, 360, 855, 255},
     {ControlKind::CentredBox, "txtStartID", "0", 3600, 360, 495, 270},
     &ModbusFieldsPanel::txtStartID},
    {{ControlKind::Label, "Label8_2", QT_TRANSLATE_NOOP("ModbusFieldsPanel", "数据长度"), 4320, 360, 735, 255},
     {ControlKind::CentredBox, "txtDataLength", "2", 5040, 360, 495, 270},
     &ModbusFieldsPanel::txtDataLength},
};
} // namespace

ModbusFieldsPanel::ModbusFieldsPanel(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("Frame10"));
    captions::setCaption(this, {"ModbusFieldsPanel", QT_TRANSLATE_NOOP("ModbusFieldsPanel", "MODBUS设置")});
    setGeometry(twips(120, 120, 6375, 735));
    // Each label is made before its box because they overlap: the first label runs from 120 to 975
    // and its box starts at 840. The later sibling is stacked on top, so the box stays uncovered.
    // Table order also sets the Tab order.
    for (const Field &field : fields) {
        auto *label = static_cast<QLabel *>(makeControl(this, field.label, "ModbusFieldsPanel"));
        this->*field.kept = static_cast<QLineEdit *>(makeControl(this, field.box, "ModbusFieldsPanel"));
        label->setBuddy(this->*field.kept);
    }
}
