/*
 * Builds the options form from a ToolOptions value and reads the widgets back into a new one. The
 * constructor fills the widgets, the buttons only accept or reject the dialog, and options()
 * reports whatever the widgets hold at that moment. The caller therefore has to look at the
 * dialog's result before using it.
 */
#include "optionsdialog.h"

#include "trafficuitexts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

OptionsDialog::OptionsDialog(const ToolOptions &options, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("optionsDialog"));
    setWindowTitle(trafficuitexts::optionsTitle());

    m_timeout = new QSpinBox(this);
    m_timeout->setObjectName(QStringLiteral("answerTimeout"));
    // The range has to come before the value: a spin box starts at 0 to 99 and setValue() clamps
    // to the range in force, so 1000 set first would become 99.
    m_timeout->setRange(ToolOptions::MinimumAnswerTimeoutMs, ToolOptions::MaximumAnswerTimeoutMs);
    m_timeout->setSingleStep(100);
    m_timeout->setSuffix(trafficuitexts::millisecondsSuffix());
    m_timeout->setValue(ToolOptions::clampedTimeout(options.answerTimeoutMs));
    m_removeEcho = new QCheckBox(trafficuitexts::removeEchoOption(), this);
    m_removeEcho->setObjectName(QStringLiteral("removeEcho"));
    m_removeEcho->setChecked(options.removeEcho);
    m_autoReconnect = new QCheckBox(trafficuitexts::autoReconnectOption(), this);
    m_autoReconnect->setObjectName(QStringLiteral("autoReconnect"));
    m_autoReconnect->setChecked(options.autoReconnect);

    auto *form = new QFormLayout;
    auto *timeoutLabel = new QLabel(trafficuitexts::answerTimeoutLabel(), this);
    // A mnemonic in the label's text moves the focus to the spin box.
    timeoutLabel->setBuddy(m_timeout);
    form->addRow(timeoutLabel, m_timeout);
    form->addRow(m_removeEcho);
    form->addRow(m_autoReconnect);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The dialog stays at the size its contents ask for and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

ToolOptions OptionsDialog::options() const
{
    // Starts from a default ToolOptions, not from the one the constructor was given, so a field
    // without a widget here comes back with its default.
    ToolOptions options;
    options.answerTimeoutMs = m_timeout->value();
    options.removeEcho = m_removeEcho->isChecked();
    options.autoReconnect = m_autoReconnect->isChecked();
    return options;
}
