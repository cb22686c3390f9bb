/*
 * Lets the operator ask the sensor for its bus address or give it another one. A click hands the
 * sender a request head, a request kind and the answer length to wait for; the receive handler
 * later brings the answer back through the branch set for that kind. Both branches end in
 * showAddress, which differs only in the byte it picks. attach() supplies the sender, view and
 * message sink, so it must come before either command.
 */
#include "addresspanel.h"

#include "answerlength.h"
#include "busaddress.h"
#include "controls.h"
#include "linkview.h"
#include "messages.h"
#include "numbers.h"
#include "operatortexts.h"
#include "receivehandler.h"
#include "sender.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr char Context[] = "AddressPanel";

using busaddress::ChangeProblem;

// Both commands take an address from their answer, which must carry a right CRC: they wait for the
// whole answer, not for the six bytes after which a register write's echo is shown.
constexpr qint16 ReadAnswerThreshold = modbus::readAnswerLength(1);
constexpr qint16 ChangeAnswerThreshold = modbus::WriteAnswerLength;

// What the operator is told when a change is refused.
OperatorMessage refusal(ChangeProblem problem)
{
    // None only keeps the switch complete: changeAddress calls this after ruling it out, so the
    // empty message is not shown.
    switch (problem) {
    case ChangeProblem::Zero:
        return texts::addressZero();
    case ChangeProblem::NewOutOfRange:
        return texts::addressRange();
    case ChangeProblem::OldOutOfRange:
        return texts::oldAddressRefused();
    case ChangeProblem::None:
        break;
    }
    return {};
}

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
    // The results come back in row order and the casts below are unchecked, so inserting or moving
    // a row means renumbering every index here.
    const auto made = makeControls(this, rows, Context);
    static_cast<QLabel *>(made[0])->setWordWrap(false);
    m_addressBoxes[0] = static_cast<QLineEdit *>(made[1]);
    m_addressBoxes[1] = static_cast<QLineEdit *>(made[2]);
    m_changeAddressButton = static_cast<QPushButton *>(made[3]);
    m_readAddressButton = static_cast<QPushButton *>(made[4]);
    captions::setAccessibleName(m_addressBoxes[0], {Context, QT_TRANSLATE_NOOP("AddressPanel", "原设备地址")});
    captions::setAccessibleName(m_addressBoxes[1], {Context, QT_TRANSLATE_NOOP("AddressPanel", "目标设备地址")});
}

void AddressPanel::attach(PanelContext &link, ReceiveHandler &receive)
{
    // Call this once: a second call would connect the buttons again and send two requests for each
    // click. The branches capture this, so the panel must outlive the handler's use of them.
    m_context = &link;
    receive.setBranch(RequestKind::AddressRead, [this](const QByteArray &answer) {
        showAddress(answer, busaddress::AnswerAddressByte);
    });
    receive.setBranch(RequestKind::AddressChange, [this](const QByteArray &answer) {
        showAddress(answer, busaddress::EchoNewAddressByte);
    });
    connect(m_readAddressButton, &QPushButton::clicked, this, &AddressPanel::readAddress);
    connect(m_changeAddressButton, &QPushButton::clicked, this, &AddressPanel::changeAddress);
}

void AddressPanel::readAddress()
{
    // Nothing is taken from the boxes, so unreadable text in them does not block a read.
    m_context->sender.directSend(RequestKind::AddressRead, busaddress::readHead(), ReadAnswerThreshold);
}

void AddressPanel::changeAddress()
{
    MessageSink &messages = m_context->messages;
    const auto oldTyped = numbers::parse(m_addressBoxes[0]->text());
    if (!oldTyped) {
        messages.show(texts::oldAddressRefused());
        return;
    }
    const auto newTyped = numbers::parse(m_addressBoxes[1]->text());
    if (!newTyped) {
        messages.show(texts::newAddressRefused());
        return;
    }
    // The check and the casts below use the same floored values. The check has to stay first,
    // because converting a double that does not fit in quint8 is undefined.
    const double oldAddress = numbers::floorOf(*oldTyped);
    const double newAddress = numbers::floorOf(*newTyped);
    const ChangeProblem problem = busaddress::checkChange(oldAddress, newAddress);
    if (problem != ChangeProblem::None) {
        messages.show(refusal(problem));
        return;
    }
    m_context->sender.directSend(RequestKind::AddressChange,
                              busaddress::changeHead(quint8(oldAddress), quint8(newAddress)),
                              ChangeAnswerThreshold);
}

void AddressPanel::showAddress(const QByteArray &answer, int index)
{
    // An index of 5 needs at least six bytes; a shorter answer leaves the box and the station
    // unchanged.
    if (answer.size() <= index)
        return;
    // Without the cast, an address above 127 would come out negative where char is signed, 200 as
    // -56.
    const QString address = QString::number(quint8(answer[index]));
    // Only the old address box follows the answer, so the next change starts from the address just
    // shown while the target box keeps what was typed.
    m_addressBoxes[0]->setText(address);
    m_context->view.setStationIdText(address);
}
