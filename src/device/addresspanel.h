// The frame "设备地址修改操作": finds the sensor's bus address through the broadcast-like address
// 250 and gives it a new one. Both answers redirect every later request to the address shown.
#pragma once

#include <QGroupBox>

class QLineEdit;
class QPushButton;
class ReceiveBranches;
struct Link;

class AddressPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit AddressPanel(QWidget *parent);
    void attach(Link &link, ReceiveBranches &receive);

    void readAddress();
    void changeAddress();

private:
    // Index of the byte of each answer that carries the address.
    void showAddress(const QByteArray &answer, int index);

    Link *m_link = nullptr;
    QLineEdit *m_txtSetID[2] = {};
    QPushButton *m_cmdChangeID = nullptr;
    QPushButton *m_cmdReadAdd = nullptr;
};
