#include "addresspanel.h"

#include "controls.h"
#include "linkview.h"
#include "messages.h"
#include "numbers.h"
#include "receivebranches.h"
#include "requeststate.h"
#include "sender.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// The sensor answers a read sent here whatever its own address.
constexpr quint8 AnyAddress = 250;
// An echo of the function-6 write carries the new address in the low byte of its value.
constexpr int NewAddressByte = 5;
} // namespace

AddressPanel::AddressPanel(QWidget *parent) : QGroupBox(QStringLiteral("设备地址修改操作"), parent)
{
    setObjectName(QStringLiteral("Frame12"));
    setGeometry(twips(6840, 960, 5775, 1095));
    makeLabel(this, QStringLiteral("Label2_7"), QStringLiteral("将地址       改为"),
              twips(360, 360, 1575, 255))
        ->setWordWrap(false);
    m_txtSetID[0] =
        makeBox(this, QStringLiteral("txtSetID_0"), QStringLiteral("1"), twips(960, 360, 435, 270));
    m_txtSetID[1] =
        makeBox(this, QStringLiteral("txtSetID_1"), QStringLiteral("1"), twips(2280, 360, 555, 270));
    m_cmdChangeID =
        makeButton(this, QStringLiteral("cmdChangeID"), QStringLiteral("执行"), twips(3240, 360, 1095, 375));
    m_cmdReadAdd =
        makeButton(this, QStringLiteral("cmdReadAdd"), QStringLiteral("读地址"), twips(4560, 360, 1095, 375));
    makeHint(this, QStringLiteral("Label2_13"), QStringLiteral("地址值范围为：1-250"),
             twips(360, 720, 1815, 255));
}

void AddressPanel::attach(Link &link, ReceiveBranches &receive)
{
    m_link = &link;
    receive.setBranch(CmdKinds::AddressRead, [this](const QByteArray &answer) { showAddress(answer, 0); });
    receive.setBranch(CmdKinds::AddressChange,
                      [this](const QByteArray &answer) { showAddress(answer, NewAddressByte); });
    connect(m_cmdReadAdd, &QPushButton::clicked, this, &AddressPanel::readAddress);
    connect(m_cmdChangeID, &QPushButton::clicked, this, &AddressPanel::changeAddress);
}

void AddressPanel::readAddress()
{
    m_link->sender.directSend(CmdKinds::AddressRead, {AnyAddress, 3, 0, 0, 0, 1}, DirectSendThreshold);
}

void AddressPanel::changeAddress()
{
    MessageSink &messages = m_link->messages;
    const auto oldTyped = numbers::parse(m_txtSetID[0]->text());
    if (!oldTyped) {
        messages.show(QStringLiteral("你输入的原设备地址格式有误!"));
        return;
    }
    const auto newTyped = numbers::parse(m_txtSetID[1]->text());
    if (!newTyped) {
        messages.show(QStringLiteral("你输入的目标设备地址格式有误!"));
        return;
    }
    const double oldAddress = numbers::floorOf(*oldTyped);
    const double newAddress = numbers::floorOf(*newTyped);
    if (oldAddress == 0 || newAddress == 0) {
        messages.show(QStringLiteral("请指定正确的设备地址，正确值范围为1-35"));
        return;
    }
    if (newAddress > 35 || newAddress < 0) {
        messages.show(QStringLiteral("请指定正确的设备地址，正确值范围为1-35!"));
        return;
    }
    if (oldAddress < 0 || oldAddress > 255) {
        messages.show(QStringLiteral("你输入的原设备地址格式有误!"));
        return;
    }
    m_link->sender.directSend(CmdKinds::AddressChange,
                              {quint8(oldAddress), 6, 0x0B, 0, 0, quint8(newAddress)}, DirectSendThreshold);
}

void AddressPanel::showAddress(const QByteArray &answer, int index)
{
    if (answer.size() <= index)
        return;
    const QString address = QString::number(quint8(answer[index]));
    m_txtSetID[0]->setText(address);
    m_link->view.setStationIdText(address);
}
