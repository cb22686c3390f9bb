/*
 * Starts and stops a SensorScan that the caller owns, and shows what it reports. A find button
 * clears the list, hands over the answer timeout and starts the scan; the scan's signals then add
 * rows, move the progress bar and finally release the controls. Each row carries its rate and
 * address as item data, which useChosen reads and emits through useFound. The status line is
 * stored as a function, so it can be made again in another language.
 */
#include "scandialog.h"

#include "messages.h"
#include "operatortexts.h"
#include "scantexts.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Index both the columns of the result list and the item data, where AddressRole holds the rate in
// the first column and the address in the second.
enum Column { RateColumn, AddressColumn };
// Item data of a row: the address to use, or -1 for a collision.
constexpr int AddressRole = Qt::UserRole;

QSpinBox *addressBox(int value)
{
    auto *box = new QSpinBox;
    // The range comes before the value, because a spin box clamps to the range in force and starts
    // with 0 to 99. The box has no parent yet; the layout that takes it provides one.
    box->setRange(SensorScan::FirstAddress, SensorScan::LastAddress);
    box->setValue(value);
    return box;
}

} // namespace

// Keeps references to the scan and the message sink, so both have to outlive the dialog. The
// controls must exist before retranslate() and setRunning() write to them.
ScanDialog::ScanDialog(SensorScan &scan, MessageSink &messages, QWidget *parent)
    : QDialog(parent), m_scan(scan), m_messages(messages)
{
    setObjectName(QStringLiteral("scanDialog"));
    buildControls();
    retranslate();
    connect(&m_scan, &SensorScan::found, this, &ScanDialog::addFind);
    connect(&m_scan, &SensorScan::progressed, this, &ScanDialog::showProgress);
    connect(&m_scan, &SensorScan::finished, this, &ScanDialog::showEnd);
    // The scan may already be busy when the dialog is made; the controls then start in the running
    // state.
    setRunning(m_scan.isRunning());
}

void ScanDialog::buildControls()
{
    m_port = new QLabel(this);

    m_stepOne = new QGroupBox(this);
    auto *stepOneRow = new QHBoxLayout(m_stepOne);
    m_stepOneHint = new QLabel;
    stepOneRow->addWidget(m_stepOneHint, 1);
    m_findRates = new QPushButton;
    m_findRates->setObjectName(QStringLiteral("findRates"));
    stepOneRow->addWidget(m_findRates);

    m_stepTwo = new QGroupBox(this);
    auto *stepTwoRow = new QHBoxLayout(m_stepTwo);
    m_rate = new QComboBox;
    m_rate->setObjectName(QStringLiteral("scanRate"));
    // The rate is stored as item data too: findAddresses reads it from there, and addFind looks a
    // rate up by it.
    for (const qint32 rate : SensorScan::standardRates())
        m_rate->addItem(QString::number(rate), rate);
    m_first = addressBox(SensorScan::FirstAddress);
    m_first->setObjectName(QStringLiteral("firstAddress"));
    m_last = addressBox(SensorScan::LastAddress);
    m_last->setObjectName(QStringLiteral("lastAddress"));
    m_findAddresses = new QPushButton;
    m_findAddresses->setObjectName(QStringLiteral("findAddresses"));
    m_rateLabel = new QLabel;
    m_rangeLabel = new QLabel;
    m_rangeTo = new QLabel;
    stepTwoRow->addWidget(m_rateLabel);
    stepTwoRow->addWidget(m_rate);
    stepTwoRow->addSpacing(12);
    stepTwoRow->addWidget(m_rangeLabel);
    stepTwoRow->addWidget(m_first);
    stepTwoRow->addWidget(m_rangeTo);
    stepTwoRow->addWidget(m_last);
    stepTwoRow->addStretch(1);
    stepTwoRow->addWidget(m_findAddresses);

    auto *timeoutRow = new QHBoxLayout;
    m_timeout = new QSpinBox;
    m_timeout->setObjectName(QStringLiteral("answerTimeout"));
    m_timeout->setRange(20, 5000);
    m_timeout->setSingleStep(50);
    // A timeout outside 20 to 5000 is clamped here, and the next find hands the clamped value back
    // to the scan.
    m_timeout->setValue(m_scan.answerTimeout());
    timeoutRow->addWidget(m_port);
    timeoutRow->addStretch(1);
    m_timeoutLabel = new QLabel;
    timeoutRow->addWidget(m_timeoutLabel);
    timeoutRow->addWidget(m_timeout);

    m_results = new QTreeWidget;
    m_results->setObjectName(QStringLiteral("scanResults"));
    m_results->setColumnCount(2);
    m_results->setRootIsDecorated(false);
    m_results->header()->setSectionResizeMode(RateColumn, QHeaderView::ResizeToContents);
    m_results->header()->setStretchLastSection(true);
    m_results->setMinimumHeight(140);

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("scanProgress"));
    // An empty bar at rest. A range of 0 to 0 would make Qt show the moving busy indicator
    // instead.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("scanStatus"));
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(m_status);

    m_stop = new QPushButton;
    m_stop->setObjectName(QStringLiteral("stopScan"));
    m_use = new QPushButton;
    m_use->setObjectName(QStringLiteral("useFound"));
    m_close = new QPushButton;
    m_close->setObjectName(QStringLiteral("closeScan"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_use);
    buttons->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(timeoutRow);
    layout->addWidget(m_stepOne);
    layout->addWidget(m_stepTwo);
    layout->addWidget(m_results, 1);
    layout->addLayout(progressRow);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    m_timeLeft = new QTimer(this);
    // Refreshes the time left four times a second, so it keeps counting down between two progress
    // signals. setRunning alone starts and stops it.
    m_timeLeft->setInterval(250);
    connect(m_timeLeft, &QTimer::timeout, this,
            [this] { showStatus([this] { return scantexts::msLeft(m_scan.msLeft()); }); });

    connect(m_findRates, &QPushButton::clicked, this, &ScanDialog::findRates);
    connect(m_findAddresses, &QPushButton::clicked, this, &ScanDialog::findAddresses);
    connect(m_stop, &QPushButton::clicked, this, &ScanDialog::stopScan);
    connect(m_use, &QPushButton::clicked, this, &ScanDialog::useChosen);
    connect(m_close, &QPushButton::clicked, this, &ScanDialog::reject);
    connect(m_results, &QTreeWidget::itemSelectionChanged, this, &ScanDialog::updateUseButton);
    // A double click arrives even while the use button is disabled, which is why useChosen checks
    // the row and the scan itself.
    connect(m_results, &QTreeWidget::itemDoubleClicked, this, &ScanDialog::useChosen);
}

void ScanDialog::retranslate()
{
    setWindowTitle(scantexts::title());
    // Until setPortNumber has been called the number is 0 and the label stays empty.
    if (m_portNumber > 0)
        m_port->setText(scantexts::port(m_portNumber));
    m_stepOne->setTitle(scantexts::stepOne());
    m_stepOneHint->setText(scantexts::stepOneHint());
    m_findRates->setText(scantexts::findRates());
    m_stepTwo->setTitle(scantexts::stepTwo());
    m_rateLabel->setText(scantexts::rate());
    m_rangeLabel->setText(scantexts::addressRange());
    m_rangeTo->setText(scantexts::rangeTo());
    m_findAddresses->setText(scantexts::findAddresses());
    m_timeoutLabel->setText(scantexts::answerTimeout());
    m_results->setHeaderLabels({scantexts::rateColumn(), scantexts::addressColumn()});
    // Only collision rows hold words; they are known by their negative address data, since their
    // text is in the language that was in force before.
    for (int row = 0; row < m_results->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = m_results->topLevelItem(row);
        if (item->data(AddressColumn, AddressRole).toInt() < 0)
            item->setText(AddressColumn, scantexts::collided());
    }
    m_stop->setText(scantexts::stop());
    m_use->setText(scantexts::use());
    m_close->setText(scantexts::close());
    // Empty until the first status is shown, and calling an empty std::function throws.
    if (m_statusText)
        m_status->setText(m_statusText());
}

void ScanDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

// The function is called now and again at each change of language, so it must capture values or
// this, not references to a caller's locals.
void ScanDialog::showStatus(std::function<QString()> text)
{
    m_statusText = std::move(text);
    m_status->setText(m_statusText());
}

void ScanDialog::setPortNumber(int number)
{
    m_portNumber = number;
    m_port->setText(scantexts::port(number));
}

// The timeout is set before the scan starts. setRunning follows the start because it reads the
// probe count; when the start is refused the controls stay as they were, with the list already
// emptied.
void ScanDialog::findRates()
{
    m_results->clear();
    m_scan.setAnswerTimeout(m_timeout->value());
    if (m_scan.scanRates(SensorScan::standardRates()))
        setRunning(true);
}

void ScanDialog::findAddresses()
{
    m_results->clear();
    m_scan.setAnswerTimeout(m_timeout->value());
    if (m_scan.scanAddresses(m_rate->currentData().toInt(), m_first->value(), m_last->value()))
        setRunning(true);
}

// Only asks for the end. The controls are released in showEnd, once the scan reports that it has
// finished.
void ScanDialog::stopScan()
{
    m_scan.stop();
}

// Escape and the window's close button also end up here in a QDialog, so each of these ways out
// stops the scan just as the close button does.
void ScanDialog::reject()
{
    // The request out finishes and the line is given back after the dialog has gone.
    m_scan.stop();
    QDialog::reject();
}

void ScanDialog::useChosen()
{
    const QList<QTreeWidgetItem *> chosen = m_results->selectedItems();
    if (chosen.isEmpty() || m_scan.isRunning())
        return;
    const int address = chosen.first()->data(AddressColumn, AddressRole).toInt();
    // Turns away collision rows, which hold -1.
    if (address <= 0)
        return;
    // Emitted before accept(), so that directly connected slots have run by the time the dialog
    // closes.
    emit useFound(chosen.first()->data(RateColumn, AddressRole).toInt(), address);
    accept();
}

int ScanDialog::resultCount() const
{
    return m_results->topLevelItemCount();
}

// A row outside the list gives an empty string.
QString ScanDialog::resultText(int row, int column) const
{
    const QTreeWidgetItem *item = m_results->topLevelItem(row);
    return item ? item->text(column) : QString();
}

// A row outside the list is ignored. Making an item current also selects it, which updates the use
// button through itemSelectionChanged.
void ScanDialog::chooseResult(int row)
{
    if (QTreeWidgetItem *item = m_results->topLevelItem(row))
        m_results->setCurrentItem(item);
}

// Creating the item with the list as parent appends it. A collision keeps its rate but gets -1 as
// address, so it is listed yet cannot be used. A rate missing from the combo box gives index -1,
// which qMax turns into the first entry.
void ScanDialog::addFind(const ScanFind &find)
{
    auto *item = new QTreeWidgetItem(m_results);
    item->setText(RateColumn, QString::number(find.baudRate));
    item->setData(RateColumn, AddressRole, find.baudRate);
    item->setText(AddressColumn, find.collided ? scantexts::collided() : QString::number(find.address));
    item->setData(AddressColumn, AddressRole, find.collided ? -1 : find.address);
    // Step two then runs at the rate just found; after a collision it is what finds the sensors.
    m_rate->setCurrentIndex(qMax(0, m_rate->findData(find.baudRate)));
    updateUseButton();
}

void ScanDialog::showProgress(int done, int total)
{
    m_progress->setRange(0, total);
    m_progress->setValue(done);
    showStatus([this] { return scantexts::msLeft(m_scan.msLeft()); });
}

void ScanDialog::showEnd(ScanEnd end)
{
    // Comes first because it stops the timer, whose next tick would overwrite the final status
    // with the time left.
    setRunning(false);
    switch (end) {
    case ScanEnd::Completed:
        // The count is captured by value, so a later change of language repeats this scan's result
        // whatever the list holds by then. Collision rows count as well: two addresses and one
        // collision give 3.
        showStatus([count = resultCount()] {
            return count > 0 ? scantexts::foundCount(count) : scantexts::nothingFound();
        });
        break;
    case ScanEnd::Stopped:
        showStatus(scantexts::stopped);
        break;
    case ScanEnd::PortClosed:
        showStatus(scantexts::stopped);
        // Shown last, when the controls are already released and the status line is up to date.
        m_messages.show(texts::closedPort());
        break;
    }
}

void ScanDialog::setRunning(bool running)
{
    m_findRates->setEnabled(!running);
    m_findAddresses->setEnabled(!running);
    m_timeout->setEnabled(!running);
    m_stop->setEnabled(running);
    if (running) {
        // At least 1, so that a probe count of 0 does not turn the bar into a busy indicator.
        m_progress->setRange(0, qMax(1, m_scan.probeCount()));
        m_progress->setValue(0);
        showStatus([this] { return scantexts::msLeft(m_scan.msLeft()); });
        m_timeLeft->start();
    } else {
        m_timeLeft->stop();
    }
    updateUseButton();
}

// Asks the scan itself rather than taking setRunning's argument. After a scan the button can
// therefore come on only if isRunning() is already false when finished is emitted.
void ScanDialog::updateUseButton()
{
    const QList<QTreeWidgetItem *> chosen = m_results->selectedItems();
    m_use->setEnabled(!m_scan.isRunning() && !chosen.isEmpty() &&
                      chosen.first()->data(AddressColumn, AddressRole).toInt() > 0);
}
