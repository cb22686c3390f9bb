// The single-register reads and the register writes of the parameter rows, wherever their
// controls stand (the parameter frame or the calibration frame), and the branch of the receive
// handler that fills the box of the last read.
#pragma once

#include <QHash>
#include <QObject>

class QLineEdit;
class QPushButton;
class ReceiveHandler;
struct PanelContext;

class ParameterCommands : public QObject
{
    Q_OBJECT
public:
    ParameterCommands(PanelContext &link, ReceiveHandler &receive, QObject *parent = nullptr);

    // A parameter row: its box, its read button and its write button.
    void addRow(int row, QLineEdit *box, QPushButton *read, QPushButton *write);
    // A read-only target of the calibration frame.
    void addReadTarget(qint16 target, QLineEdit *box, QPushButton *read);

    void read(qint16 target);
    void write(int row);

private:
    void showRead(const QByteArray &answer);

    PanelContext &m_context;
    QHash<qint16, QLineEdit *> m_boxes;
};
