#include "modbusfieldspanel.h"

#include "controls.h"

#include <QLabel>
#include <QLineEdit>

ModbusFieldsPanel::ModbusFieldsPanel(QWidget *parent) : QGroupBox(QStringLiteral("MODBUS设置"), parent)
{
    setObjectName(QStringLiteral("Frame10"));
    setGeometry(twips(120, 120, 6375, 735));
    makeLabel(this, QStringLiteral("Label8_0"), QStringLiteral("设备地址"), twips(120, 360, 855, 255));
    txtStationID = makeBox(this, QStringLiteral("txtStationID"), QString(), twips(840, 360, 495, 270), true);
    makeLabel(this, QStringLiteral("Label8_3"), QStringLiteral("功 能 码"), twips(1560, 360, 855, 255));
    txtFunID =
        makeBox(this, QStringLiteral("txtFunID"), QStringLiteral("3"), twips(2280, 360, 495, 270), true);
    makeLabel(this, QStringLiteral("Label8_1"), QStringLiteral("超始地址"), twips(2880, 360, 855, 255));
    txtStartID =
        makeBox(this, QStringLiteral("txtStartID"), QStringLiteral("0"), twips(3600, 360, 495, 270), true);
    makeLabel(this, QStringLiteral("Label8_2"), QStringLiteral("数据长度"), twips(4320, 360, 735, 255));
    txtDataLength =
        makeBox(this, QStringLiteral("txtDataLength"), QStringLiteral("2"), twips(5040, 360, 495, 270), true);
}
