/*
 * Sends the register reads and writes of the parameter rows and shows what a read brings back. A
 * read passes checkedSend() a callback that stores its target in the shared state. showRead()
 * later uses that target to find the box, because it takes nothing but the value from the answer.
 * A box must therefore be registered with addRow() or addReadTarget() before its target is read or
 * written.
 */
#include "parametercommands.h"

#include "linkview.h"
#include "messages.h"
#include "numbers.h"
#include "operatortexts.h"
#include "receivehandler.h"
#include "registervalues.h"
#include "sender.h"

#include <QLineEdit>
#include <QPushButton>

ParameterCommands::ParameterCommands(PanelContext &link, ReceiveHandler &receive, QObject *parent)
    : QObject(parent), m_context(link)
{
    receive.setBranch(RequestKind::RegisterRead, [this](const QByteArray &answer) { showRead(answer); });
}

void ParameterCommands::addRow(int row, QLineEdit *box, QPushButton *read, QPushButton *write)
{
    m_boxes.insert(qint16(row), box);
    connect(read, &QPushButton::clicked, this, [this, row] { this->read(qint16(row)); });
    connect(write, &QPushButton::clicked, this, [this, row] { this->write(row); });
}

void ParameterCommands::addReadTarget(qint16 target, QLineEdit *box, QPushButton *read)
{
    m_boxes.insert(target, box);
    connect(read, &QPushButton::clicked, this, [this, target] { this->read(target); });
}

void ParameterCommands::read(qint16 target)
{
    const LinkView &view = m_context.view;
    // The start address plus the target's offset; out of a byte it goes out as 0 like any box
    // of a checked send.
    quint8 reg = 0;
    // A start text that does not parse leaves reg at 0 as well; a sum of 256 or -1 does the same.
    if (const auto start = numbers::parse(view.startIdText())) {
        const double whole = numbers::floorOf(*start + registers::readOffset(target));
        if (whole >= 0 && whole <= 255)
            reg = quint8(whole);
    }
    m_context.sender.checkedSend(RequestKind::RegisterRead, {0, reg, 0, 1},
                              [this, target] { m_context.state.readTarget = target; });
}

void ParameterCommands::write(int row)
{
    // The row must have been added before: value() gives a null box for an unknown key.
    const auto value = registers::writeValue(row, m_boxes.value(qint16(row))->text());
    if (!value) {
        m_context.messages.show(texts::valueRefused());
        return;
    }
    const auto station = numbers::wholeByte(m_context.view.stationIdText());
    if (!station) {
        m_context.messages.show(texts::stationRefused());
        return;
    }
    const quint16 reg = registers::writeRegister(row);
    // Function 6 writes a single register. Register and value go out high byte first, so a value
    // of 1000 is sent as 3, 232.
    m_context.sender.directSend(
        RequestKind::RegisterWrite,
        {*station, 6, quint8(reg >> 8), quint8(reg & 0xFF), quint8(*value >> 8), quint8(*value & 0xFF)}, DirectSendThreshold);
}

void ParameterCommands::showRead(const QByteArray &answer)
{
    // The value stands in bytes 3 and 4, so a shorter answer has none to show.
    if (answer.size() < 5)
        return;
    const qint16 target = m_context.state.readTarget;
    QLineEdit *box = m_boxes.value(target);
    if (!box)
        return;
    // The casts to quint8 keep bytes above 127 from counting as negative: 0x01, 0xF4 gives 1 * 256
    // + 244 = 500.
    box->setText(registers::readText(target, quint16(quint8(answer[3]) * 256 + quint8(answer[4]))));
}
