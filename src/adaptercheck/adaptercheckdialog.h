// The dialog "检查串口适配器": the adapter check (adaptercheck.h) for a chosen port, the window's own
// by default, each check's result in a list and the fixes as text to copy. While the window has
// that port open nothing is sent on it: the checks that would open it ask for it to be closed.
#pragma once

#include "adapterjudge.h"
#include "captions.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class LineLink;

// 工具 → 检查串口适配器…
Caption adapterCheckMenuAction();

class AdapterCheckDialog : public QDialog
{
    Q_OBJECT
public:
    AdapterCheckDialog(LineLink &serial, const QString &homeDir, QWidget *parent = nullptr);

    // Puts the window's port and rate in the boxes.
    void takeWindowPort();
    // The buttons' handlers.
    void check();
    void copyFixes();

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildControls();
    void retranslate();
    QString chosenDevice() const;
    void showChecks(const QList<adaptercheck::Check> &checks, bool openHere);

    LineLink &m_serial;
    QString m_homeDir;
    QLabel *m_portLabel = nullptr;
    QComboBox *m_port = nullptr;
    QLabel *m_baudLabel = nullptr;
    QComboBox *m_baud = nullptr;
    QPushButton *m_run = nullptr;
    QLabel *m_note = nullptr;
    QTreeWidget *m_checks = nullptr;
    QLabel *m_fixesLabel = nullptr;
    QPlainTextEdit *m_fixes = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_close = nullptr;
    bool m_openHere = false;
};
