/*
 * Lays out the two-point calibration frame and turns four resistances into slope and offset. The
 * constructor places the widgets at fixed positions and gives them object names; all later access
 * goes through box and button, which search by those names. attach must come before the compute
 * and reset buttons can do anything, and it supplies the sink for compute's messages. Both methods
 * only fill the two result boxes, and sending the values to the device is left to other buttons.
 */
#include "calibrationpanel.h"

#include "controls.h"
#include "messages.h"
#include "operatortexts.h"
#include "twopoint.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CalibrationPanel::CalibrationPanel(QWidget *parent) : QGroupBox(QStringLiteral("温度两点法校准"), parent)
{
    setObjectName(QStringLiteral("frame3"));
    setGeometry(twips(120, 5760, 12615, 3255));

    // Left of the divider: the procedure, one point above the other.
    makeHint(this, QStringLiteral("lblAlarm_6"), QStringLiteral("低温点"), twips(120, 600, 615, 255));
    new LineWidget(this, QStringLiteral("Line1_2"), QPoint(840, 240), QPoint(840, 1200), hintRed());
    makeLabel(
        this, QStringLiteral("Label2_5"),
        QStringLiteral("1.将PT100放入低温环境中，比如度冰水混合物中，用精确的万用表量出此时的电阻值 RL="),
        twips(960, 240, 5415, 615));
    // RL and RH start with example resistances, while RB and RA start at 0 because they are to be
    // read from the device.
    makeBox(this, QStringLiteral("txtRL"), QStringLiteral("100"), twips(2880, 480, 735, 270));
    makeLabel(this, QStringLiteral("Label14"),
              QStringLiteral("2.在相同的低温环境中，接到设备上，读出此时的电阻值 RB="),
              twips(960, 840, 4215, 495));
    makeBox(this, QStringLiteral("txtRB"), QStringLiteral("0"), twips(1800, 1080, 1095, 270));
    // A button in spite of its name's prefix: button finds it, and box would return null.
    makeButton(this, QStringLiteral("txtRead100"), QStringLiteral("读阻值"), twips(5280, 960, 1095, 375));

    makeHint(this, QStringLiteral("lblAlarm_7"), QStringLiteral("高温点"), twips(120, 1920, 615, 255));
    new LineWidget(this, QStringLiteral("Line1_1"), QPoint(840, 1800), QPoint(840, 2280), hintRed());
    makeLabel(this, QStringLiteral("Label9"),
              QStringLiteral("1.将PT100放入60环境中，用精确万用表量出此时的电阻值  RH="),
              twips(960, 1680, 5175, 495));
    makeBox(this, QStringLiteral("TXTRH"), QStringLiteral("123.24"), twips(2280, 1920, 735, 270));
    makeLabel(this, QStringLiteral("Label10"),
              QStringLiteral("2.在相同的高温环境中，接到设备上，读出此时的电阻值 RA="),
              twips(960, 2280, 3375, 495));
    makeBox(this, QStringLiteral("txtRA"), QStringLiteral("0"), twips(2640, 2520, 1095, 270));
    makeButton(this, QStringLiteral("cmdRead0"), QStringLiteral("读阻值"), twips(5280, 2160, 1095, 375));
    makeBox(this, QStringLiteral("txtReadV"), QStringLiteral("0"), twips(4080, 2880, 1215, 270));
    makeButton(this, QStringLiteral("cmdVoltage"), QStringLiteral("读电压"), twips(5400, 2760, 1095, 375));

    // The divider at 6600 clears both halves: the buttons on its left end at 5400 + 1095 = 6495 at
    // most, and the labels on its right begin at 6960.
    new LineWidget(this, QStringLiteral("Line2"), QPoint(6600, 240), QPoint(6600, 3120));

    // Right of the divider: the two parameters the calibration produces.
    makeLabel(this, QStringLiteral("Label12"), QStringLiteral("斜率计算公式：LA=(RH-RL)/(RA-RB)"),
              twips(6960, 240, 3135, 255));
    makeLabel(this, QStringLiteral("Label13"), QStringLiteral("偏移量计算公式：OF=RH-RB*LA"),
              twips(6960, 480, 3135, 255));
    makeLabel(this, QStringLiteral("lblAlarm_0"), QStringLiteral("斜率   LA="), twips(6960, 840, 1095, 255));
    makeBox(this, QStringLiteral("txtsetValue_4"), QStringLiteral("1"), twips(7920, 840, 975, 270), true);
    makeButton(this, QStringLiteral("cmdREAD_4"), QStringLiteral("读出"), twips(9360, 720, 975, 375));
    makeButton(this, QStringLiteral("cmdSet_4"), QStringLiteral("设置"), twips(10680, 720, 975, 375));
    // By this label the slope box holds ten-thousandths: 5000 stands for a factor of 0.5 and 15000
    // for 1.5.
    makeLabel(this, QStringLiteral("lblAlarm_4"),
              QStringLiteral("此值为10000时，实际系数为1，LA'=LA/10000(值范围为5000-15000)"),
              twips(6960, 1200, 5415, 255));
    makeLabel(this, QStringLiteral("lblAlarm_1"), QStringLiteral("偏移量 OF="), twips(6960, 1650, 975, 255));
    makeBox(this, QStringLiteral("txtsetValue_5"), QStringLiteral("1"), twips(7920, 1560, 975, 270), true);
    makeButton(this, QStringLiteral("cmdREAD_5"), QStringLiteral("读出"), twips(9360, 1560, 975, 375));
    makeButton(this, QStringLiteral("cmdSet_5"), QStringLiteral("设置"), twips(10680, 1560, 975, 375));
    // By this label the offset counts down from 5000 in hundredths of an ohm: 4900 stands for +1
    // ohm, 5100 for -1 ohm and 9500 for -45 ohms.
    makeLabel(this, QStringLiteral("lblAlarm_5"),
              QStringLiteral("此值为5000时实际偏移量为0欧，实际偏移量为LF'=(5000-LF)/100欧,值范围为0-9500"),
              twips(6960, 2040, 4815, 495));
    makeButton(this, QStringLiteral("Command1"), QStringLiteral("参数复位"), twips(9360, 2520, 1215, 495));
    makeButton(this, QStringLiteral("cmdCatalute"), QStringLiteral("计数参数"),
               twips(10920, 2520, 1215, 495));
}

// Finds the box by its exact object name, upper and lower case included, as in "TXTRH" beside
// "txtRL". An unknown name, or one that belongs to another kind of widget, gives null, and the
// methods here use the result unchecked. Renaming a widget in the constructor therefore means
// changing every call that names it.
QLineEdit *CalibrationPanel::box(const char *name) const
{
    return findChild<QLineEdit *>(QLatin1String(name));
}

QPushButton *CalibrationPanel::button(const char *name) const
{
    return findChild<QPushButton *>(QLatin1String(name));
}

// To be called once: a second call would connect the buttons again, and each click would then run
// its method twice. The sink is not owned and must live as long as the panel can use it.
void CalibrationPanel::attach(MessageSink &messages)
{
    m_messages = &messages;
    connect(button("cmdCatalute"), &QPushButton::clicked, this, &CalibrationPanel::compute);
    connect(button("Command1"), &QPushButton::clicked, this, &CalibrationPanel::reset);
}

void CalibrationPanel::compute()
{
    // The order is RH, RL, RA, RB, high point before low in each pair. All four are plain texts,
    // so the compiler would not notice a swap. They go over unparsed, and unreadable input comes
    // back as a status.
    const TwoPointResult result = computeTwoPoint(
        {box("TXTRH")->text(), box("txtRL")->text(), box("txtRA")->text(), box("txtRB")->text()});
    switch (result.status) {
    // RA and RB both start at 0, so the divisor RA - RB is zero until readings have been filled
    // in. On this and the next status the result boxes keep their former contents.
    case TwoPointResult::Status::ZeroDivisor:
        m_messages->show(texts::divisorZero());
        return;
    case TwoPointResult::Status::InvalidInput:
        m_messages->show(texts::valueRefused());
        return;
    case TwoPointResult::Status::Ok:
        box("txtsetValue_4")->setText(result.slopeText);
        box("txtsetValue_5")->setText(result.offsetText);
        return;
    }
}

// Needs no message sink, since nothing here can be refused. The four resistances stay as entered,
// so compute can be run again at once.
void CalibrationPanel::reset()
{
    box("txtsetValue_4")->setText(QString::number(ResetSlope));
    box("txtsetValue_5")->setText(QString::number(ResetOffset));
}
