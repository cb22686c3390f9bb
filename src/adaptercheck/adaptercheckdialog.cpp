#include "adaptercheckdialog.h"

#include "adaptercheck.h"
#include "portmap.h"
#include "linelink.h"
#include "tooloptions.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

using adaptercheck::Check;
using adaptercheck::Result;

namespace {

enum Column { TitleColumn, ResultColumn, DetailColumn };

constexpr int FirstPort = 1;
constexpr int LastPort = 16;
constexpr int Rates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};

// A check's explanation runs to a sentence or two and wraps in its column. QTreeView asks the
// delegate for a row's height without telling it the column's width, so the text would get one
// line and be cut; this delegate measures the explanation at the width its column has.
class DetailWrapDelegate : public QStyledItemDelegate
{
public:
    explicit DetailWrapDelegate(QTreeView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() != DetailColumn)
            return QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem measured(option);
        measured.rect = QRect(0, 0, m_view->columnWidth(DetailColumn), 1);
        return QStyledItemDelegate::sizeHint(measured, index);
    }

private:
    QTreeView *m_view;
};

QString resultText(Result result)
{
    switch (result) {
    case Result::Pass:
        return QCoreApplication::translate("AdapterCheck", "通过");
    case Result::Fail:
        return QCoreApplication::translate("AdapterCheck", "未通过");
    case Result::Info:
        break;
    }
    return QCoreApplication::translate("AdapterCheck", "提示");
}

QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

} // namespace

Caption adapterCheckMenuAction()
{
    return {"AdapterCheck", QT_TRANSLATE_NOOP("AdapterCheck", "检查串口适配器…")};
}

AdapterCheckDialog::AdapterCheckDialog(LineLink &serial, const QString &homeDir, QWidget *parent)
    : QDialog(parent), m_serial(serial), m_homeDir(homeDir)
{
    setObjectName(QStringLiteral("adapterCheckDialog"));
    buildControls();
    retranslate();
    takeWindowPort();
}

void AdapterCheckDialog::buildControls()
{
    m_portLabel = new QLabel(this);
    m_portLabel->setObjectName(QStringLiteral("adapterPortLabel"));
    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("adapterPort"));
    // A port of the window's list, or a device path typed in.
    m_port->setEditable(true);
    m_port->setInsertPolicy(QComboBox::NoInsert);
    for (int number = FirstPort; number <= LastPort; ++number) {
        m_port->addItem(QStringLiteral("COM%1").arg(number));
        m_port->setItemData(number - FirstPort, portDevice(number, m_homeDir), Qt::ToolTipRole);
    }
    m_portLabel->setBuddy(m_port);
    m_baudLabel = new QLabel(this);
    m_baudLabel->setObjectName(QStringLiteral("adapterBaudLabel"));
    m_baud = new QComboBox(this);
    m_baud->setObjectName(QStringLiteral("adapterBaud"));
    for (const int rate : Rates)
        m_baud->addItem(QString::number(rate), rate);
    m_baudLabel->setBuddy(m_baud);
    m_run = new QPushButton(this);
    m_run->setObjectName(QStringLiteral("adapterRun"));
    m_run->setDefault(true);
    auto *portRow = new QHBoxLayout;
    portRow->addWidget(m_portLabel);
    portRow->addWidget(m_port, 1);
    portRow->addWidget(m_baudLabel);
    portRow->addWidget(m_baud);
    portRow->addWidget(m_run);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("adapterNote"));
    m_note->setWordWrap(true);

    m_checks = new QTreeWidget(this);
    m_checks->setObjectName(QStringLiteral("adapterChecks"));
    m_checks->setColumnCount(3);
    m_checks->setRootIsDecorated(false);
    m_checks->setWordWrap(true);
    m_checks->setItemDelegate(new DetailWrapDelegate(m_checks));
    // Rows keep the heights they were laid out with: lay them out again when the explanations'
    // column gets wider or narrower, with the dialog or as the title column grows to a longer title.
    // Queued: while the header tells of the new size, the view still reports the old one.
    connect(
        m_checks->header(), &QHeaderView::sectionResized, m_checks,
        [this](int column) {
            if (column == DetailColumn)
                m_checks->doItemsLayout();
        },
        Qt::QueuedConnection);
    m_checks->header()->setSectionResizeMode(TitleColumn, QHeaderView::ResizeToContents);
    m_checks->header()->setSectionResizeMode(ResultColumn, QHeaderView::ResizeToContents);
    m_checks->header()->setStretchLastSection(true);
    m_checks->setMinimumHeight(180);

    m_fixesLabel = new QLabel(this);
    m_fixesLabel->setObjectName(QStringLiteral("adapterFixesLabel"));
    m_fixes = new QPlainTextEdit(this);
    m_fixes->setObjectName(QStringLiteral("adapterFixes"));
    m_fixes->setReadOnly(true);
    m_fixes->setMinimumHeight(100);
    m_fixesLabel->setBuddy(m_fixes);

    m_copy = new QPushButton(this);
    m_copy->setObjectName(QStringLiteral("adapterCopyFixes"));
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("adapterClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(portRow);
    layout->addWidget(m_note);
    layout->addWidget(m_checks, 2);
    layout->addWidget(m_fixesLabel);
    layout->addWidget(m_fixes, 1);
    layout->addLayout(buttons);
    setMinimumWidth(620);

    connect(m_run, &QPushButton::clicked, this, &AdapterCheckDialog::check);
    connect(m_copy, &QPushButton::clicked, this, &AdapterCheckDialog::copyFixes);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void AdapterCheckDialog::retranslate()
{
    setWindowTitle(QCoreApplication::translate("AdapterCheck", "检查串口适配器"));
    m_portLabel->setText(QCoreApplication::translate("AdapterCheck", "串口(&P)："));
    m_baudLabel->setText(QCoreApplication::translate("AdapterCheck", "波特率(&B)："));
    m_run->setText(QCoreApplication::translate("AdapterCheck", "检查(&C)"));
    m_checks->setHeaderLabels({QCoreApplication::translate("AdapterCheck", "检查项"),
                               QCoreApplication::translate("AdapterCheck", "结果"),
                               QCoreApplication::translate("AdapterCheck", "说明")});
    m_fixesLabel->setText(QCoreApplication::translate("AdapterCheck", "修复方法(&F)："));
    m_copy->setText(QCoreApplication::translate("AdapterCheck", "复制"));
    m_close->setText(QCoreApplication::translate("AdapterCheck", "关闭"));
    m_note->setText(m_openHere
                        ? QCoreApplication::translate(
                              "AdapterCheck",
                              "本窗口已打开此串口：不会在上面发送任何数据；要检查回显和帧格式，请先关闭串口")
                        : QString());
    m_note->setVisible(m_openHere);
}

void AdapterCheckDialog::changeEvent(QEvent *event)
{
    // What a check found stays in the language it was found in, until the next check.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void AdapterCheckDialog::takeWindowPort()
{
    const PortSettings window = m_serial.settings();
    if (window.port >= FirstPort && window.port <= LastPort)
        m_port->setCurrentIndex(window.port - FirstPort);
    else
        m_port->setEditText(portDevice(window.port, m_homeDir));
    // A rate the list lacks (one the scan found) joins it.
    if (m_baud->findData(int(window.baudRate)) < 0)
        m_baud->addItem(QString::number(window.baudRate), int(window.baudRate));
    m_baud->setCurrentIndex(m_baud->findData(int(window.baudRate)));
}

QString AdapterCheckDialog::chosenDevice() const
{
    // A COMn that names no device is checked as typed, and its checks say it is not found.
    const QString typed = m_port->currentText().trimmed();
    return deviceForPortName(typed, m_homeDir).value_or(typed);
}

void AdapterCheckDialog::check()
{
    adaptercheck::CheckRequest request;
    request.port = chosenDevice();
    request.baud = m_baud->currentData().toInt();
    request.removeEcho = readToolOptions(m_homeDir).removeEcho;
    // The window's own port is left as it is: a second open beside it, and bytes sent in the
    // middle of its exchanges, would disturb what it does.
    request.openHere = m_serial.isOpen() &&
                       canonical(portDevice(m_serial.settings().port, m_homeDir)) == canonical(request.port);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QList<Check> checks = adaptercheck::runChecks(request);
    QApplication::restoreOverrideCursor();
    showChecks(checks, request.openHere);
}

void AdapterCheckDialog::showChecks(const QList<Check> &checks, bool openHere)
{
    m_openHere = openHere;
    m_checks->clear();
    QStringList fixes;
    for (const Check &check : checks) {
        auto *row = new QTreeWidgetItem(m_checks, {check.title, resultText(check.result), check.detail});
        row->setData(TitleColumn, Qt::UserRole, check.id);
        row->setToolTip(DetailColumn, check.detail);
        if (check.result == Result::Fail)
            row->setForeground(ResultColumn, QColor(Qt::red));
        if (!check.fix.isEmpty())
            fixes << QCoreApplication::translate("AdapterCheck", "%1：").arg(check.title) +
                         QLatin1Char('\n') + check.fix;
    }
    m_fixes->setPlainText(fixes.join(QStringLiteral("\n\n")));
    retranslate();
}

void AdapterCheckDialog::copyFixes()
{
    QGuiApplication::clipboard()->setText(m_fixes->toPlainText());
}
