// The frame "MODBUS设置": device address, function code, start address and register count, read by
// every command that builds a request.
#pragma once

#include <QGroupBox>

class QLineEdit;

class ModbusFieldsPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit ModbusFieldsPanel(QWidget *parent);

    QLineEdit *txtStationID = nullptr;
    QLineEdit *txtFunID = nullptr;
    QLineEdit *txtStartID = nullptr;
    QLineEdit *txtDataLength = nullptr;
};
