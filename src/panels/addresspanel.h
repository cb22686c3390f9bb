// The frame "设备地址修改操作": finds the sensor's bus address through the broadcast-like address
// 250 and gives it a new one. Both answers redirect every later request to the address shown.
#pragma once

#include <QGroupBox>

class QLineEdit;
class QPushButton;
class ReceiveHandler;
struct PanelContext;

class AddressPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit AddressPanel(QWidget *parent);
    void attach(PanelContext &link, ReceiveHandler &receive);

    void readAddress();
    void changeAddress();

private:
    // Index of the byte of each answer that carries the address.
    void showAddress(const QByteArray &answer, int index);

    PanelContext *m_context = nullptr;
    QLineEdit *m_addressBoxes[2] = {};
    QPushButton *m_changeAddressButton = nullptr;
    QPushButton *m_readAddressButton = nullptr;
};
