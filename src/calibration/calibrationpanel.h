// The frame "温度两点法校准": guides the operator through the low and high temperature points,
// computes the slope LA and offset OF, and resets them. Its read and write buttons are served by
// the parameter commands; the window wires them through the accessors below.
#pragma once

#include <QGroupBox>

class QLineEdit;
class QPushButton;
class MessageSink;

class CalibrationPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit CalibrationPanel(QWidget *parent);
    void attach(MessageSink &messages);

    QLineEdit *box(const char *name) const;
    QPushButton *button(const char *name) const;

    void compute();
    void reset();

private:
    MessageSink *m_messages = nullptr;
};
