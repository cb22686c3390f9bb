// 通讯选项: the answer timeout, echo removal and reconnecting after the port went away, edited in one
// small modal dialog. It only edits a ToolOptions value; whoever opened it saves and applies it.
#pragma once

#include "tooloptions.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;

class OptionsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OptionsDialog(const ToolOptions &options, QWidget *parent = nullptr);

    ToolOptions options() const;

private:
    QSpinBox *m_timeout;
    QCheckBox *m_removeEcho;
    QCheckBox *m_autoReconnect;
};
