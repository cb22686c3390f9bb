// The frame "二次开发命令观察窗口": the last request and the last answer as hex text, for operators
// who copy the exchanges into software of their own.
#pragma once

#include <QGroupBox>

class QLineEdit;
class QPlainTextEdit;

class CommandMonitorPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit CommandMonitorPanel(QWidget *parent);

    QLineEdit *txtCommand = nullptr;
    QPlainTextEdit *txtState = nullptr;
};
