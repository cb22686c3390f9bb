// The frame "参数": the moisture parameter rows 0-3 and 10, each a label, a value box, a read
// button, a write button and a range hint. Its buttons are served by ParameterCommands.
#pragma once

#include <QGroupBox>
#include <QList>

class ParameterCommands;
class QLineEdit;
class QPushButton;

class ParameterPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit ParameterPanel(QWidget *parent);
    void attach(ParameterCommands &commands);

private:
    struct RowControls
    {
        int row;
        QLineEdit *box;
        QPushButton *read;
        QPushButton *write;
    };
    QList<RowControls> m_rows;
};
