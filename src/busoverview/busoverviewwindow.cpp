/*
 * Lets the operator start and stop a polling run and shows its progress. startPolling checks the
 * address text, hands the settings to the bus overview, lays out the model's rows and starts the
 * run. Readings then go by signal straight to the model, past this window, and the finished signal
 * brings showEnd, which frees the controls again. The overview and the message sink are held by
 * reference and must outlive the window. Texts are set in one place, retranslate, which also runs
 * on a change of language.
 */
#include "busoverviewwindow.h"

#include "busoverviewmodel.h"
#include "busoverviewtexts.h"
#include "logconfig.h"
#include "messages.h"
#include "operatortexts.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

BusOverviewWindow::BusOverviewWindow(BusOverview &overview, MessageSink &messages, QWidget *parent)
    : QWidget(parent, Qt::Window), m_overview(overview), m_messages(messages)
{
    setObjectName(QStringLiteral("busOverview"));
    // The order counts: buildControls gives the model to the table, and retranslate writes into
    // the widgets that buildControls makes.
    m_model = new BusOverviewModel(this);
    buildControls();
    retranslate();
    connect(&m_overview, &BusOverview::polled, m_model, &BusOverviewModel::add);
    connect(&m_overview, &BusOverview::backingOffChanged, m_model, &BusOverviewModel::setBackingOff);
    connect(&m_overview, &BusOverview::finished, this, &BusOverviewWindow::showEnd);
    // The overview exists apart from the window and may already be running, so the buttons take
    // their first state from it.
    setRunning(m_overview.isRunning());
}

void BusOverviewWindow::buildControls()
{
    m_port = new QLabel;
    m_port->setObjectName(QStringLiteral("overviewPort"));

    m_addressesLabel = new QLabel;
    m_addresses = new QLineEdit;
    m_addresses->setObjectName(QStringLiteral("overviewAddresses"));
    m_addressesLabel->setBuddy(m_addresses);
    m_timeoutLabel = new QLabel;
    m_timeout = new QSpinBox;
    m_timeout->setObjectName(QStringLiteral("overviewTimeout"));
    // The range comes before the value, because a spin box starts with 0 to 99 and would cut a
    // timeout of 300 down to 99. A value beyond the range set here is held to its nearer end.
    m_timeout->setRange(BusOverview::MinimumAnswerTimeoutMs, 5000);
    m_timeout->setSingleStep(50);
    m_timeout->setValue(m_overview.answerTimeout());
    m_timeoutLabel->setBuddy(m_timeout);
    m_intervalLabel = new QLabel;
    m_interval = new QSpinBox;
    m_interval->setObjectName(QStringLiteral("overviewInterval"));
    m_interval->setRange(0, 60000);
    m_interval->setSingleStep(500);
    m_interval->setValue(m_overview.interval());
    m_intervalLabel->setBuddy(m_interval);
    m_start = new QPushButton;
    m_start->setObjectName(QStringLiteral("startOverview"));
    m_stop = new QPushButton;
    m_stop->setObjectName(QStringLiteral("stopOverview"));

    auto *settingsRow = new QHBoxLayout;
    settingsRow->addWidget(m_addressesLabel);
    settingsRow->addWidget(m_addresses, 1);
    settingsRow->addSpacing(12);
    settingsRow->addWidget(m_timeoutLabel);
    settingsRow->addWidget(m_timeout);
    settingsRow->addSpacing(12);
    settingsRow->addWidget(m_intervalLabel);
    settingsRow->addWidget(m_interval);
    settingsRow->addSpacing(12);
    settingsRow->addWidget(m_start);
    settingsRow->addWidget(m_stop);

    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("overviewTable"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // These triggers cover the whole table, but an editor opens only where the model's flags allow
    // it, in the name column.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::SelectedClicked);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The last column holds the hint, the longest text, and takes the width that is left over.
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setMinimumHeight(240);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("overviewStatus"));

    // The widgets were made without a parent. Adding them to the window's layout makes them its
    // children, so it deletes them.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_port);
    layout->addLayout(settingsRow);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);
    resize(820, 420);

    connect(m_start, &QPushButton::clicked, this, &BusOverviewWindow::startPolling);
    connect(m_stop, &QPushButton::clicked, this, &BusOverviewWindow::stopPolling);
    connect(m_addresses, &QLineEdit::returnPressed, this, [this] {
        if (!m_overview.isRunning())
            startPolling();
    });
}

void BusOverviewWindow::retranslate()
{
    setWindowTitle(busoverviewtexts::title());
    showPort();
    m_addressesLabel->setText(busoverviewtexts::addresses());
    m_addresses->setPlaceholderText(busoverviewtexts::addressesExample());
    m_timeoutLabel->setText(busoverviewtexts::answerTimeout());
    m_intervalLabel->setText(busoverviewtexts::interval());
    m_start->setText(busoverviewtexts::start());
    m_stop->setText(busoverviewtexts::stop());
    m_table->setAccessibleName(busoverviewtexts::title());
    m_model->retranslate();
    // The status is composed afresh from its function; before the first run there is none and the
    // label stays empty.
    if (m_statusText)
        m_status->setText(m_statusText());
}

void BusOverviewWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void BusOverviewWindow::closeEvent(QCloseEvent *event)
{
    // The request out finishes and the line is given back after the window has gone.
    m_overview.stop();
    QWidget::closeEvent(event);
}

void BusOverviewWindow::showEvent(QShowEvent *event)
{
    // The window's port or rate may have changed while this was hidden.
    showPort();
    QWidget::showEvent(event);
}

void BusOverviewWindow::showPort()
{
    const PortSettings line = m_overview.lineSettings();
    m_port->setText(busoverviewtexts::port(line.port, line.baudRate));
}

// Takes a function instead of a finished text so that retranslate can call it again later. It must
// own what it uses, since it outlives the caller.
void BusOverviewWindow::showStatus(std::function<QString()> text)
{
    m_statusText = std::move(text);
    m_status->setText(m_statusText ? m_statusText() : QString());
}

void BusOverviewWindow::offerAddresses(const QList<int> &addresses)
{
    // An empty scan leaves the operator's text alone, and during a run the box goes on showing
    // what was entered for that run.
    if (!m_overview.isRunning() && !addresses.isEmpty())
        m_addresses->setText(addressRangeText(addresses));
}

void BusOverviewWindow::startPolling()
{
    if (m_overview.isRunning())
        return;
    const QString text = m_addresses->text().trimmed();
    // The text is checked before anything is touched, so a bad list leaves the settings and the
    // table of the last run as they were.
    const std::optional<QList<int>> addresses = fieldlog::parseAddressList(text);
    if (!addresses) {
        m_messages.show(busoverviewtexts::badAddresses(text));
        return;
    }
    m_overview.setAnswerTimeout(m_timeout->value());
    m_overview.setInterval(m_interval->value());
    // The rows must stand before the run starts, as the model drops a reading that has no row.
    m_model->setAddresses(*addresses);
    showPort();
    if (!m_overview.start(*addresses))
        return;
    setRunning(true);
    // The count is copied into the function because the address list ends with this method. For 12
    // addresses it gives "正在轮询 12 个地址" in whatever language is in force when called.
    showStatus([count = int(addresses->size())] { return busoverviewtexts::polling(count); });
}

// Only asks for the end. The buttons stay as they are until the finished signal reaches showEnd.
void BusOverviewWindow::stopPolling()
{
    m_overview.stop();
}

void BusOverviewWindow::showEnd(OverviewEnd end)
{
    setRunning(false);
    switch (end) {
    case OverviewEnd::Stopped:
        showStatus(busoverviewtexts::stopped);
        break;
    case OverviewEnd::PortLost:
        showStatus(busoverviewtexts::portLost);
        break;
    // For the status line this is an ordinary stop; the message tells the operator that the closed
    // port was the reason.
    case OverviewEnd::PortClosed:
        showStatus(busoverviewtexts::stopped);
        m_messages.show(texts::closedPort());
        break;
    }
}

// The settings are read once, at the start, so they are locked during a run. Start and stop are
// never enabled together.
void BusOverviewWindow::setRunning(bool running)
{
    m_addresses->setEnabled(!running);
    m_timeout->setEnabled(!running);
    m_interval->setEnabled(!running);
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
}
