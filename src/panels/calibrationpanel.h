// The frame "温度两点法校准": guides the operator through the low and high temperature points,
// computes the slope LA and offset OF, and resets them. Its read and write buttons are served by
// the parameter commands; the window wires them through controls().
#pragma once

#include <QGroupBox>

class QLineEdit;
class QPushButton;
class MessageSink;

// The frame's controls that anything acts on, kept from construction.
struct CalibrationControls
{
    QLineEdit *rl = nullptr, *rb = nullptr, *rh = nullptr, *ra = nullptr, *voltage = nullptr;
    QLineEdit *slope = nullptr, *offset = nullptr; // parameter rows 4 and 5
    QPushButton *readRb = nullptr, *readRa = nullptr, *readVoltage = nullptr;
    QPushButton *readSlope = nullptr, *writeSlope = nullptr, *readOffset = nullptr, *writeOffset = nullptr;
    QPushButton *reset = nullptr, *compute = nullptr;
};

class CalibrationPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit CalibrationPanel(QWidget *parent);
    void attach(MessageSink &messages);

    const CalibrationControls &controls() const { return m_controls; }

    void compute();
    void reset();

private:
    MessageSink *m_messages = nullptr;
    CalibrationControls m_controls;
};
