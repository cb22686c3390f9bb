/*
 * Builds the two-point calibration frame from one table and works out slope and offset from four
 * resistance readings. Each table row describes a control and, where something acts on it, the
 * CalibrationControls member that is to hold it; the constructor fills those members, and attach()
 * and outside callers use them afterwards. compute() passes the box texts to computeTwoPoint and
 * writes the results into the slope and offset boxes, which reset() overwrites with fixed values.
 * Neither sends anything to the sensor: both only change what the boxes show.
 */
#include "calibrationpanel.h"

#include "controls.h"
#include "messages.h"
#include "operatortexts.h"
#include "twopoint.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
using Box = QLineEdit *CalibrationControls::*;
using Button = QPushButton *CalibrationControls::*;

// Box and Button are pointers to members, so a row can name its destination before any panel
// exists. A row that leaves them out gets null, and its control is created but not kept.
struct Row
{
    ControlRow control;
    Box box = nullptr;       // where a box the panel acts on is kept
    Button button = nullptr; // where a button is kept
    const char *spoken = nullptr; // a box's name for screen readers: its label is a whole sentence
};

constexpr char Context[] = "CalibrationPanel";

constexpr auto L = ControlKind::Label;
constexpr auto H = ControlKind::Hint;
constexpr auto B = ControlKind::Box;
constexpr auto C = ControlKind::CentredBox;
constexpr auto P = ControlKind::Button;

// Creation follows this order, and Qt draws later siblings on top. A box that sits in the gap of a
// sentence must therefore come after its label: txtRL at (2880, 480) lies inside Label2_5, which
// spans 960 to 6375 across and 240 to 855 down. Go by the member and not the object name when
// wiring: txtRead100 is the low point's button, cmdRead0 the high point's.
const Row rows[] = {
    // Left of the divider: the procedure, the low point above the high one.
    {{H, "lblAlarm_6", QT_TRANSLATE_NOOP("CalibrationPanel", "低温点"), 120, 600, 615, 255}},
    {{L, "Label2_5", QT_TRANSLATE_NOOP("CalibrationPanel", "1.将PT100放入低温环境中，比如度冰水混合物中，用精确的万用表量出此时的电阻值 RL="), 960, 240, 5415, 615}},
    {{B, "txtRL", "100", 2880, 480, 735, 270}, &CalibrationControls::rl, nullptr,
     QT_TRANSLATE_NOOP("CalibrationPanel", "低温点万用表电阻值 RL")},
    {{L, "Label14", QT_TRANSLATE_NOOP("CalibrationPanel", "2.在相同的低温环境中，接到设备上，读出此时的电阻值 RB="), 960, 840, 4215, 495}},
    {{B, "txtRB", "0", 1800, 1080, 1095, 270}, &CalibrationControls::rb, nullptr,
     QT_TRANSLATE_NOOP("CalibrationPanel", "低温点设备电阻值 RB")},
    {{P, "txtRead100", QT_TRANSLATE_NOOP("CalibrationPanel", "读阻值"), 5280, 960, 1095, 375}, nullptr, &CalibrationControls::readRb},
    {{H, "lblAlarm_7", QT_TRANSLATE_NOOP("CalibrationPanel", "高温点"), 120, 1920, 615, 255}},
    {{L, "Label9", QT_TRANSLATE_NOOP("CalibrationPanel", "1.将PT100放入60环境中，用精确万用表量出此时的电阻值  RH="), 960, 1680, 5175, 495}},
    {{B, "TXTRH", "123.24", 2280, 1920, 735, 270}, &CalibrationControls::rh, nullptr,
     QT_TRANSLATE_NOOP("CalibrationPanel", "高温点万用表电阻值 RH")},
    {{L, "Label10", QT_TRANSLATE_NOOP("CalibrationPanel", "2.在相同的高温环境中，接到设备上，读出此时的电阻值 RA="), 960, 2280, 3375, 495}},
    {{B, "txtRA", "0", 2640, 2520, 1095, 270}, &CalibrationControls::ra, nullptr,
     QT_TRANSLATE_NOOP("CalibrationPanel", "高温点设备电阻值 RA")},
    {{P, "cmdRead0", QT_TRANSLATE_NOOP("CalibrationPanel", "读阻值"), 5280, 2160, 1095, 375}, nullptr, &CalibrationControls::readRa},
    {{B, "txtReadV", "0", 4080, 2880, 1215, 270}, &CalibrationControls::voltage, nullptr,
     QT_TRANSLATE_NOOP("CalibrationPanel", "电压")},
    {{P, "cmdVoltage", QT_TRANSLATE_NOOP("CalibrationPanel", "读电压"), 5400, 2760, 1095, 375}, nullptr, &CalibrationControls::readVoltage},
    // Right of the divider: the two parameters the calibration produces.
    {{L, "Label12", QT_TRANSLATE_NOOP("CalibrationPanel", "斜率计算公式：LA=(RH-RL)/(RA-RB)"), 6960, 240, 3135, 255}},
    {{L, "Label13", QT_TRANSLATE_NOOP("CalibrationPanel", "偏移量计算公式：OF=RH-RB*LA"), 6960, 480, 3135, 255}},
    {{L, "lblAlarm_0", QT_TRANSLATE_NOOP("CalibrationPanel", "斜率   LA="), 6960, 840, 1095, 255}},
    {{C, "txtsetValue_4", "1", 7920, 840, 975, 270}, &CalibrationControls::slope, nullptr,
     QT_TRANSLATE_NOOP("CalibrationPanel", "斜率 LA")},
    {{P, "cmdREAD_4", QT_TRANSLATE_NOOP("CalibrationPanel", "读出"), 9360, 720, 975, 375}, nullptr, &CalibrationControls::readSlope},
    {{P, "cmdSet_4", QT_TRANSLATE_NOOP("CalibrationPanel", "设置"), 10680, 720, 975, 375}, nullptr, &CalibrationControls::writeSlope},
    {{L, "lblAlarm_4", QT_TRANSLATE_NOOP("CalibrationPanel", "此值为10000时，实际系数为1，LA'=LA/10000(值范围为5000-15000)"), 6960, 1200, 5415, 255}},
    {{L, "lblAlarm_1", QT_TRANSLATE_NOOP("CalibrationPanel", "偏移量 OF="), 6960, 1650, 975, 255}},
    {{C, "txtsetValue_5", "1", 7920, 1560, 975, 270}, &CalibrationControls::offset, nullptr,
     QT_TRANSLATE_NOOP("CalibrationPanel", "偏移量 OF")},
    {{P, "cmdREAD_5", QT_TRANSLATE_NOOP("CalibrationPanel", "读出"), 9360, 1560, 975, 375}, nullptr, &CalibrationControls::readOffset},
    {{P, "cmdSet_5", QT_TRANSLATE_NOOP("CalibrationPanel", "设置"), 10680, 1560, 975, 375}, nullptr, &CalibrationControls::writeOffset},
    {{L, "lblAlarm_5", QT_TRANSLATE_NOOP("CalibrationPanel", "此值为5000时实际偏移量为0欧，实际偏移量为LF'=(5000-LF)/100欧,值范围为0-9500"), 6960, 2040, 4815, 495}},
    {{P, "Command1", QT_TRANSLATE_NOOP("CalibrationPanel", "参数复位"), 9360, 2520, 1215, 495}, nullptr, &CalibrationControls::reset},
    {{P, "cmdCatalute", QT_TRANSLATE_NOOP("CalibrationPanel", "计数参数"), 10920, 2520, 1215, 495}, nullptr, &CalibrationControls::compute},
};
} // namespace

CalibrationPanel::CalibrationPanel(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("frame3"));
    captions::setCaption(this, {Context, QT_TRANSLATE_NOOP("CalibrationPanel", "温度两点法校准")});
    setGeometry(twips(120, 5760, 12615, 3255));
    for (const Row &row : rows) {
        // The casts below trust the table: a row with a box member must be of kind B or C, and one
        // with a button member of kind P, or the stored pointer has the wrong type.
        QWidget *control = makeControl(this, row.control, Context);
        if (row.spoken)
            captions::setAccessibleName(control, {Context, row.spoken});
        // The member pointer is read from the row first and then applied to m_controls, so no
        // parentheses are needed.
        if (row.box)
            m_controls.*row.box = static_cast<QLineEdit *>(control);
        if (row.button)
            m_controls.*row.button = static_cast<QPushButton *>(control);
    }
    new LineWidget(this, QStringLiteral("Line1_2"), QPoint(840, 240), QPoint(840, 1200), hintRed());
    new LineWidget(this, QStringLiteral("Line1_1"), QPoint(840, 1800), QPoint(840, 2280), hintRed());
    // The divider at 6600 runs between the voltage button, which ends at 5400 + 1095 = 6495, and
    // the right-hand labels, which begin at 6960.
    new LineWidget(this, QStringLiteral("Line2"), QPoint(6600, 240), QPoint(6600, 3120));
}

void CalibrationPanel::attach(MessageSink &messages)
{
    // compute() reports refusals through this pointer, so it is set before the button can trigger
    // it. Call once, or each click would run its slot twice.
    m_messages = &messages;
    connect(m_controls.compute, &QPushButton::clicked, this, &CalibrationPanel::compute);
    connect(m_controls.reset, &QPushButton::clicked, this, &CalibrationPanel::reset);
}

void CalibrationPanel::compute()
{
    const CalibrationControls &c = m_controls;
    // The order is RH, RL, RA, RB, high before low; swapping two would still compile, since all
    // four are texts. By the formula in Label12 the starting texts give (123.24 - 100) / (0 - 0),
    // the zero divisor case.
    const TwoPointResult result = computeTwoPoint({c.rh->text(), c.rl->text(), c.ra->text(), c.rb->text()});
    // Both refusals return before the boxes are touched, so an earlier slope and offset stay on
    // show.
    switch (result.status) {
    case TwoPointResult::Status::ZeroDivisor:
        m_messages->show(texts::divisorZero());
        return;
    case TwoPointResult::Status::InvalidInput:
        m_messages->show(texts::valueRefused());
        return;
    case TwoPointResult::Status::Ok:
        c.slope->setText(result.slopeText);
        c.offset->setText(result.offsetText);
        return;
    }
}

void CalibrationPanel::reset()
{
    // The captions give the scale of these numbers: a slope of 10000 means a factor of 1, and an
    // offset of 5000 means 0 ohm, while 4000 would mean (5000 - 4000) / 100 = 10 ohm.
    m_controls.slope->setText(QString::number(ResetSlope));
    m_controls.offset->setText(QString::number(ResetOffset));
}
