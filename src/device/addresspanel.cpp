/*
 * Lays out the address frame and turns its two buttons into six-byte Modbus requests handed to the
 * link's sender. Answers do not come back through the send call: attach() registers one branch per
 * request kind, and both branches end in showAddress(), differing only in the byte they read.
 * attach() has to run before either request method, because both dereference m_link.
 */
#include "addresspanel.h"

#include "controls.h"
#include "linkview.h"
#include "messages.h"
#include "numbers.h"
#include "operatortexts.h"
#include "receivebranches.h"
#include "sender.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr char Context[] = "AddressPanel";
// The sensor answers a read sent here whatever its own address.
constexpr quint8 AnyAddress = 250;
// An echo of the function-6 write carries the new address in the low byte of its value.
constexpr int NewAddressByte = 5;
} // namespace

AddressPanel::AddressPanel(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("Frame12"));
    captions::setCaption(this, {Context, QT_TRANSLATE_NOOP("AddressPanel", "设备地址修改操作")});
    setGeometry(twips(6840, 960, 5775, 1095));
    // The old address box sits in the gap the caption's spaces leave, the new one after it; one label
    // runs behind both boxes, so each box has a name of its own.
    const ControlRow rows[] = {
        {ControlKind::Label, "Label2_7", QT_TRANSLATE_NOOP("AddressPanel", "将地址       改为"), 360, 360, 1575, 255},
        {ControlKind::Box, "txtSetID_0", "1", 960, 360, 435, 270},
        {ControlKind::Box, "txtSetID_1", "1", 2280, 360, 555, 270},
        {ControlKind::Button, "cmdChangeID", QT_TRANSLATE_NOOP("AddressPanel", "执行"), 3240, 360, 1095, 375},
        {ControlKind::Button, "cmdReadAdd", QT_TRANSLATE_NOOP("AddressPanel", "读地址"), 4560, 360, 1095, 375},
        {ControlKind::Hint, "Label2_13", QT_TRANSLATE_NOOP("AddressPanel", "地址值范围为：1-250"), 360, 720, 1815, 255},
    };
    // The indices below follow the order of rows, and the casts are unchecked, so moving or
    // inserting a row means renumbering them.
    const auto made = makeControls(this, rows, Context);
    // The gap inside this caption leaves room for the first box; a wrapped line would no longer
    // match the boxes' fixed positions.
    static_cast<QLabel *>(made[0])->setWordWrap(false);
    m_txtSetID[0] = static_cast<QLineEdit *>(made[1]);
    m_txtSetID[1] = static_cast<QLineEdit *>(made[2]);
    m_cmdChangeID = static_cast<QPushButton *>(made[3]);
    m_cmdReadAdd = static_cast<QPushButton *>(made[4]);
    captions::setAccessibleName(m_txtSetID[0], {Context, QT_TRANSLATE_NOOP("AddressPanel", "原设备地址")});
    captions::setAccessibleName(m_txtSetID[1], {Context, QT_TRANSLATE_NOOP("AddressPanel", "目标设备地址")});
}

// Keeps a pointer to link, which must outlive the panel's use of it. Call it once: a second call
// would connect the buttons again and send each request twice.
void AddressPanel::attach(Link &link, ReceiveBranches &receive)
{
    m_link = &link;
    receive.setBranch(RequestKind::AddressRead, [this](const QByteArray &answer) { showAddress(answer, 0); });
    receive.setBranch(RequestKind::AddressChange,
                      [this](const QByteArray &answer) { showAddress(answer, NewAddressByte); });
    connect(m_cmdReadAdd, &QPushButton::clicked, this, &AddressPanel::readAddress);
    connect(m_cmdChangeID, &QPushButton::clicked, this, &AddressPanel::changeAddress);
}

void AddressPanel::readAddress()
{
    // Function 3, starting at register 0, for one register. The address is taken from byte 0 of
    // the answer, not from the register's value.
    m_link->sender.directSend(RequestKind::AddressRead, {AnyAddress, 3, 0, 0, 0, 1}, DirectSendThreshold);
}

void AddressPanel::changeAddress()
{
    MessageSink &messages = m_link->messages;
    const auto oldTyped = numbers::parse(m_txtSetID[0]->text());
    if (!oldTyped) {
        messages.show(texts::oldAddressRefused());
        return;
    }
    const auto newTyped = numbers::parse(m_txtSetID[1]->text());
    if (!newTyped) {
        messages.show(texts::newAddressRefused());
        return;
    }
    // The values stay doubles until every range check has passed, since converting an out-of-range
    // double to quint8 is undefined.
    const double oldAddress = numbers::floorOf(*oldTyped);
    const double newAddress = numbers::floorOf(*newTyped);
    if (oldAddress == 0 || newAddress == 0) {
        messages.show(texts::addressZero());
        return;
    }
    if (newAddress > 35 || newAddress < 0) {
        messages.show(texts::addressRange());
        return;
    }
    if (oldAddress < 0 || oldAddress > 255) {
        messages.show(texts::oldAddressRefused());
        return;
    }
    // Function 6 writes register 0x0B00. Going from 1 to 12 sends 1, 6, 0x0B, 0, 0, 12, and byte 5
    // of the echo brings the 12 back.
    m_link->sender.directSend(RequestKind::AddressChange,
                              {quint8(oldAddress), 6, 0x0B, 0, 0, quint8(newAddress)}, DirectSendThreshold);
}

void AddressPanel::showAddress(const QByteArray &answer, int index)
{
    // An answer too short to hold the byte changes nothing on screen; index 5 needs at least six
    // bytes.
    if (answer.size() <= index)
        return;
    // Without the cast an address above 127 could come out negative where char is signed.
    const QString address = QString::number(quint8(answer[index]));
    m_txtSetID[0]->setText(address);
    m_link->view.setStationIdText(address);
}
