/*
 * Runs a listening session and shows what it hears. startListening() settles the device, opens the
 * ListenPort and clears the previous session; from then on each heard signal goes to take(), which
 * feeds the frame buffer for saving, the log model for the upper rows and the tally model for the
 * lower table. A session ends through stopListening(), the closing of the window or the lost
 * signal, and setRunning() switches the controls to match. The status line is kept as a function
 * that makes its text, so that retranslate() can produce it again in a new language.
 */
#include "listenwindow.h"

#include "listenport.h"
#include "listentallymodel.h"
#include "listentexts.h"
#include "messages.h"
#include "pcapfile.h"
#include "portmap.h"
#include "linelink.h"
#include "trafficdialogs.h"
#include "trafficlogmodel.h"
#include "trafficlogwindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Sets how many COM entries the box lists and where the suggested port wraps round.
constexpr int PortCount = 16;
// 9600 has to stay in this list: buildControls() looks it up as the fallback.
const QList<int> Rates{1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};

// The 通讯记录's row for what the listener heard: unasked bytes are the log's stray bytes.
Transaction transactionOf(const listening::HeardExchange &heard)
{
    Transaction transaction;
    switch (heard.kind) {
    case listening::HeardKind::Exchange:
        transaction.kind = TransactionKind::Exchange;
        break;
    case listening::HeardKind::Late:
        transaction.kind = TransactionKind::Late;
        break;
    case listening::HeardKind::Unasked:
        transaction.kind = TransactionKind::Stray;
        break;
    }
    transaction.startNs = heard.timeNs();
    // Whole milliseconds are enough for the displayed time: 5,123,456,789 ns becomes 5123 ms.
    // startNs above keeps the full value.
    transaction.time = QDateTime::fromMSecsSinceEpoch(heard.timeNs() / 1000000);
    transaction.request = heard.request;
    // The listener writes nothing itself, so the time at which the request was heard fills the
    // place of the write time.
    transaction.writtenAtNs = heard.requestNs;
    transaction.arrivals = heard.arrivals;
    transaction.classification = heard.classification;
    return transaction;
}

QString defaultCapturePath()
{
    // The local time down to the second is part of the name, so captures saved at different
    // seconds get different suggestions.
    return inDocuments(QStringLiteral("bus-%1.pcap")
                           .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

// The chooser used until setPathChooser() replaces it. A cancelled dialog returns an empty path,
// which saveCapture() takes as a wish to do nothing.
QString chooseInDialog(QWidget *parent, const QString &title, const QString &suggested)
{
    return QFileDialog::getSaveFileName(parent, title, suggested, QStringLiteral("pcap (*.pcap)"));
}

} // namespace

ListenWindow::ListenWindow(LineLink &serial, MessageSink &messages, const QString &homeDir, QWidget *parent)
    : QWidget(parent, Qt::Window), m_serial(serial), m_messages(messages), m_homeDir(homeDir),
      m_listener(new ListenPort(this)), m_log(new TrafficLogModel(this)), m_tallies(new ListenTallyModel(this)),
      m_choosePath(chooseInDialog), m_modalDialogs(std::make_unique<ModalTrafficDialogs>())
{
    setObjectName(QStringLiteral("listenWindow"));
    // The controls come first because retranslate() and setRunning() use their pointers without a
    // check.
    buildControls();
    retranslate();
    connect(m_listener, &ListenPort::heard, this, &ListenWindow::take);
    connect(m_listener, &ListenPort::lost, this, [this] {
        // The name is copied into the status function, which may run again much later, when the
        // listener could have been opened on another device.
        const QString device = m_listener->device();
        setRunning(false);
        showStatus([device] { return listentexts::portLost(device); });
    });
    setRunning(false);
    resize(1100, 640);
}

// m_listener is a child object, deleted by the base class after m_frames and the other members are
// gone. Without the disconnect, a signal sent that late could reach take() on a window already
// half destroyed.
ListenWindow::~ListenWindow()
{
    // Whatever it still reports finds the models here.
    m_listener->disconnect(this);
}

void ListenWindow::buildControls()
{
    m_portLabel = new QLabel(this);
    m_portLabel->setObjectName(QStringLiteral("listenPortLabel"));
    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("listenPort"));
    m_port->setEditable(true);
    // Typed paths are not added to the list, so entry number - 1 goes on being COM number.
    m_port->setInsertPolicy(QComboBox::NoInsert);
    for (int number = 1; number <= PortCount; ++number) {
        m_port->addItem(QStringLiteral("COM%1").arg(number), number);
        m_port->setItemData(number - 1, portDevice(number, m_homeDir), Qt::ToolTipRole);
    }
    // The window's own port while it is closed, else the one after it: a second adapter.
    const int windowsPort = qBound(1, int(m_serial.settings().port), PortCount);
    // With the main window on port 3, a closed line selects index 2, COM3, and an open one 3 % 16
    // = 3, COM4. Port 16 while open gives 0 and so wraps to COM1.
    m_port->setCurrentIndex(m_serial.isOpen() ? windowsPort % PortCount : windowsPort - 1);
    m_portLabel->setBuddy(m_port);

    m_baudLabel = new QLabel(this);
    m_baudLabel->setObjectName(QStringLiteral("listenBaudLabel"));
    m_baud = new QComboBox(this);
    m_baud->setObjectName(QStringLiteral("listenBaud"));
    // The rate is stored as item data as well as text; startListening() reads the number from
    // there.
    for (const int rate : Rates)
        m_baud->addItem(QString::number(rate), rate);
    const int rateIndex = int(Rates.indexOf(m_serial.settings().baudRate));
    // indexOf() gives -1 for a rate that is not in the list; 9600, at index 3, is then selected.
    m_baud->setCurrentIndex(rateIndex >= 0 ? rateIndex : int(Rates.indexOf(9600)));
    m_baudLabel->setBuddy(m_baud);

    m_timeoutLabel = new QLabel(this);
    m_timeoutLabel->setObjectName(QStringLiteral("listenTimeoutLabel"));
    m_timeout = new QSpinBox(this);
    m_timeout->setObjectName(QStringLiteral("listenTimeout"));
    // The range has to be set before the value, since a spin box clamps a value to the range it
    // has at that moment.
    m_timeout->setRange(20, 60000);
    m_timeout->setValue(listening::BusListener::DefaultAnswerTimeoutMs);
    m_timeoutLabel->setBuddy(m_timeout);

    m_start = new QPushButton(this);
    m_start->setObjectName(QStringLiteral("listenStart"));
    connect(m_start, &QPushButton::clicked, this, &ListenWindow::startListening);
    m_stop = new QPushButton(this);
    m_stop->setObjectName(QStringLiteral("listenStop"));
    connect(m_stop, &QPushButton::clicked, this, &ListenWindow::stopListening);
    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("saveCapture"));
    connect(m_save, &QPushButton::clicked, this, &ListenWindow::saveCapture);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("listensOnly"));
    m_note->setWordWrap(true);

    // The 通讯记录's view over a log of this window's own, inside this window.
    m_rows = new TrafficLogWindow(*m_log, m_messages, m_modalDialogs.get(), this);
    m_rows->setWindowFlags(Qt::Widget);
    m_rows->setObjectName(QStringLiteral("listenRows"));

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("listenTallies"));
    m_table->setModel(m_tallies);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("listenStatus"));
    // Device names and file paths appear here; as plain text, characters such as < are shown and
    // not read as markup.
    m_status->setTextFormat(Qt::PlainText);

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_portLabel);
    bar->addWidget(m_port, 1);
    bar->addWidget(m_baudLabel);
    bar->addWidget(m_baud);
    bar->addWidget(m_timeoutLabel);
    bar->addWidget(m_timeout);
    bar->addWidget(m_start);
    bar->addWidget(m_stop);
    bar->addWidget(m_save);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("listenSplit"));
    split->addWidget(m_rows);
    split->addWidget(m_table);
    // Spare height is shared three to one between the log rows and the tally table.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_note);
    layout->addWidget(split, 1);
    layout->addWidget(m_status);
}

void ListenWindow::setLogDialogs(TrafficDialogs *dialogs)
{
    // m_modalDialogs stays alive while other dialogs are in use, so there is something to return
    // to on nullptr.
    m_rows->setDialogs(dialogs ? dialogs : m_modalDialogs.get());
}

void ListenWindow::retranslate()
{
    setWindowTitle(listentexts::title());
    m_portLabel->setText(listentexts::port());
    m_port->lineEdit()->setPlaceholderText(listentexts::portExample());
    m_baudLabel->setText(listentexts::baudRate());
    m_timeoutLabel->setText(listentexts::answerTimeout());
    m_start->setText(listentexts::start());
    m_stop->setText(listentexts::stop());
    m_save->setText(listentexts::saveCapture());
    m_note->setText(listentexts::listensOnly());
    m_tallies->retranslate();
    // No status has been set when the constructor calls this, and calling an empty std::function
    // throws.
    if (m_statusText)
        m_status->setText(m_statusText());
}

QString ListenWindow::chosenDevice() const
{
    const QString typed = m_port->currentText().trimmed();
    // The anchors keep a path that merely contains "COM3" out of this branch. Case is ignored, so
    // "com3" is taken as port 3.
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    if (const auto match = com.match(typed); match.hasMatch()) {
        // "COM0" gives 0, and so does a number too large for an int, because toInt() returns 0 on
        // failure; both end as an empty text, which startListening() reports as no port.
        const int number = match.captured(1).toInt();
        return number >= 1 ? portDevice(number, m_homeDir) : QString();
    }
    // Anything else is taken as a device path, trimmed but not checked here; a wrong one shows up
    // when open() fails.
    return typed;
}

bool ListenWindow::isTheWindowsPort(const QString &device) const
{
    // While the main window's line is closed its port is free, and listening on it is allowed.
    if (!m_serial.isOpen())
        return false;
    const QString windows = portDevice(m_serial.settings().port, m_homeDir);
    const QString canonical = QFileInfo(device).canonicalFilePath();
    // Comparing canonical paths finds the same device behind a symbolic link. canonicalFilePath()
    // is empty for a file that does not exist, so without the empty check two missing devices
    // would count as the same one.
    return device == windows || (!canonical.isEmpty() && canonical == QFileInfo(windows).canonicalFilePath());
}

void ListenWindow::startListening()
{
    const QString device = chosenDevice();
    if (device.isEmpty()) {
        m_messages.show(listentexts::noPort());
        return;
    }
    if (isTheWindowsPort(device)) {
        m_messages.show(listentexts::portOfTheWindow(device));
        return;
    }
    const int baud = m_baud->currentData().toInt();
    QString reason;
    // The settings are read at this point and handed over once; setRunning() then locks their
    // controls, so what they show stays true for the session.
    if (!m_listener->open(device, baud, m_timeout->value(), &reason)) {
        m_messages.show(listentexts::cannotOpen(device, reason));
        return;
    }
    // Clearing waits until the port is open, so a failed start leaves the previous session's rows
    // and frames there to be saved.
    m_log->clear();
    m_frames.clear();
    m_tallies->show({});
    setRunning(true);
    showStatus([device, baud] { return listentexts::listening(device, baud); });
}

void ListenWindow::stopListening()
{
    // closeEvent() calls this whether or not a session is running. Without the check, closing an
    // idle window would replace the last status, such as a lost port, with "stopped".
    if (!m_listener->isOpen())
        return;
    // Closing reports what was still open, so the last frames reach take() before the status says
    // that listening has stopped.
    m_listener->close();
    setRunning(false);
    showStatus([] { return listentexts::stopped(); });
}

void ListenWindow::saveCapture()
{
    // With the usual dialog, listening continues while the operator chooses a name, and frames
    // heard meanwhile are saved too, as m_frames is read afterwards.
    const QString path = m_choosePath(this, listentexts::captureTitle(), defaultCapturePath());
    if (path.isEmpty())
        return;
    listening::PcapWriter writer;
    QString reason;
    bool written = writer.open(path, &reason);
    // written carries a failure forward: if open() failed the loop does not start, and the first
    // failed write ends it.
    for (auto frame = m_frames.begin(); written && frame != m_frames.end(); ++frame)
        written = writer.write(frame->bytes, frame->endNs);
    // The file is closed on both paths, before any message is shown.
    writer.close();
    if (!written) {
        // open() can fill in a reason, but write() is not given one, so a failure there is
        // reported as "I/O".
        m_messages.show(listentexts::captureFailed(path, reason.isEmpty() ? QStringLiteral("I/O") : reason));
        return;
    }
    // The count is copied because m_frames can go on growing; a later change of language must
    // still show the number that was saved.
    const int frames = int(m_frames.size());
    const QString shown = QDir::toNativeSeparators(path);
    showStatus([frames, shown] { return listentexts::captureSaved(frames, shown); });
}

void ListenWindow::take(const listening::Heard &heard)
{
    for (const listening::HeardFrame &frame : heard.frames) {
        m_frames.push_back(frame);
        // Frame 100,001 pushes out the oldest one, so the buffer keeps the latest 100,000. This
        // limit applies to saving; it does not remove rows from the log.
        if (m_frames.size() > std::size_t(CaptureCapacity))
            m_frames.pop_front();
    }
    for (const listening::HeardExchange &exchange : heard.exchanges)
        m_log->addTransaction(transactionOf(exchange));
    // A report with frames but no exchange leaves the table alone, which spares copying all
    // tallies for it.
    if (!heard.exchanges.isEmpty())
        m_tallies->show(m_listener->tallies());
}

// Start and stop are enabled in turn, and port, rate and timeout can be changed just while nothing
// is running. Saving is not touched, so it works during a session and after it.
void ListenWindow::setRunning(bool running)
{
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
    m_port->setEnabled(!running);
    m_baud->setEnabled(!running);
    m_timeout->setEnabled(!running);
}

void ListenWindow::showStatus(std::function<QString()> text)
{
    // The function is kept for retranslate() and can run long after the caller has returned, so a
    // text function has to capture its values by copy, not by reference.
    m_statusText = std::move(text);
    m_status->setText(m_statusText());
}

void ListenWindow::changeEvent(QEvent *event)
{
    // Qt sends LanguageChange when a translator is installed or removed. The base class still gets
    // the event, as it does for the other kinds of change.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void ListenWindow::closeEvent(QCloseEvent *event)
{
    // A closed window does not go on holding the port.
    stopListening();
    // Rows, tallies and frames are left in place on closing; the next successful start clears
    // them.
    QWidget::closeEvent(event);
}
