/*
 * Lets the operator see, change, test and save what each COM port is mapped to. Selecting a row of
 * the port table runs loadEntry(), which fills the fields from the stored entry and sets m_port,
 * the port that the fields then belong to. Saving and testing both read the fields back through
 * mappingOfFields(), which shows a message and returns nothing when they are refused. Status
 * messages are kept as functions that make the text, so retranslate() can show them again in a new
 * language.
 */
#include "portmapdialog.h"

#include "networkaddress.h"
#include "portmap.h"
#include "portmaptexts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The values of both enums are column indexes, so they must follow the order of the header labels
// set in retranslate() and the column counts in buildControls().
enum PortColumn { PortNameColumn, TargetColumn, KindColumn };
enum DeviceColumn { NameColumn, MakerColumn, SerialNumberColumn, PathColumn };

// The kind column of a port's row, in the language in force.
QString kindText(int port, const QString &homeDir)
{
    // Asked first, so the text of a target is examined only for a port that has an entry of its
    // own.
    if (portEntryKind(port, homeDir) == PortEntryKind::Default)
        return portmaptexts::kindDefault();
    const QString target = portDevice(port, homeDir);
    if (!looksLikeNetworkAddress(target))
        return portmaptexts::kindDevice();
    // A text that looks like an address but does not parse is shown as a bad address, not as a
    // device.
    const std::optional<NetworkAddress> address = parseNetworkAddress(target);
    if (!address)
        return portmaptexts::kindBadAddress();
    return address->framing == NetworkFraming::ModbusTcp ? portmaptexts::kindModbusTcp()
                                                         : portmaptexts::kindRtuOverTcp();
}

QLineEdit *lineEdit(const QString &name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    return edit;
}

} // namespace

// The order of the steps matters: retranslate() fills port rows that must already exist, and
// choosing a port marks its device in a list that must already be filled.
PortMapDialog::PortMapDialog(QString homeDir, MessageSink &messages, QWidget *parent)
    : QDialog(parent), m_homeDir(std::move(homeDir)), m_messages(messages)
{
    setObjectName(QStringLiteral("portMapDialog"));
    buildControls();
    for (int port = 1; port <= PortCount; ++port) {
        auto *row = new QTreeWidgetItem(m_ports);
        row->setText(PortNameColumn, QStringLiteral("COM%1").arg(port));
    }
    fillDevices();
    retranslate();
    // Called by hand because the combo box took its first index before its signal was connected,
    // so the placeholder has not been set yet.
    kindChosen();
    // Making the row current runs loadEntry(1) through currentItemChanged.
    choosePort(1);
    // Wide enough for a by-id name and an address in the lists without scrolling sideways.
    resize(sizeHint().expandedTo(QSize(860, 500)));
    connect(&m_tester, &ConnectionTest::finished, this, &PortMapDialog::tested);
}

// Creates the controls without captions, which retranslate() adds. Widgets made here without a
// parent get one when their layouts are installed, and are then destroyed with the dialog.
void PortMapDialog::buildControls()
{
    m_ports = new QTreeWidget;
    m_ports->setObjectName(QStringLiteral("portTable"));
    m_ports->setColumnCount(3);
    m_ports->setRootIsDecorated(false);
    m_ports->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ports->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_ports->header()->setStretchLastSection(true);
    m_ports->setMinimumWidth(300);

    m_mapping = new QGroupBox;
    m_mapping->setObjectName(QStringLiteral("mappingBox"));
    m_kinds = new QButtonGroup(this);
    m_useDevice = new QRadioButton;
    m_useDevice->setObjectName(QStringLiteral("useDevice"));
    m_useNetwork = new QRadioButton;
    m_useNetwork->setObjectName(QStringLiteral("useNetwork"));
    m_useDefault = new QRadioButton;
    m_useDefault->setObjectName(QStringLiteral("useDefault"));
    // The id of each button is its Mapping::Kind, which mappingOfFields() gets back by casting
    // checkedId().
    m_kinds->addButton(m_useDevice, int(Mapping::Kind::Device));
    m_kinds->addButton(m_useNetwork, int(Mapping::Kind::Network));
    m_kinds->addButton(m_useDefault, int(Mapping::Kind::Default));

    m_deviceList = new QTreeWidget;
    m_deviceList->setObjectName(QStringLiteral("deviceList"));
    m_deviceList->setColumnCount(4);
    m_deviceList->setRootIsDecorated(false);
    m_deviceList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_deviceList->setMinimumHeight(90);
    m_refresh = new QPushButton;
    m_refresh->setObjectName(QStringLiteral("refreshDevices"));
    m_devicePathLabel = new QLabel;
    m_devicePathLabel->setObjectName(QStringLiteral("devicePathLabel"));
    m_devicePath = lineEdit(QStringLiteral("devicePath"));
    m_devicePathLabel->setBuddy(m_devicePath);
    auto *deviceRow = new QHBoxLayout;
    deviceRow->addWidget(m_devicePathLabel);
    deviceRow->addWidget(m_devicePath, 1);
    deviceRow->addWidget(m_refresh);

    m_networkKindLabel = new QLabel;
    m_networkKindLabel->setObjectName(QStringLiteral("networkKindLabel"));
    m_networkKind = new QComboBox;
    m_networkKind->setObjectName(QStringLiteral("networkKind"));
    // The framing travels as item data, but retranslate() names the items by index, so this order
    // must match the one there.
    m_networkKind->addItem(QString(), int(NetworkFraming::RtuOverTcp));
    m_networkKind->addItem(QString(), int(NetworkFraming::ModbusTcp));
    m_networkKindLabel->setBuddy(m_networkKind);
    m_hostLabel = new QLabel;
    m_hostLabel->setObjectName(QStringLiteral("networkHostLabel"));
    m_host = lineEdit(QStringLiteral("networkHost"));
    m_hostLabel->setBuddy(m_host);
    m_portLabel = new QLabel;
    m_portLabel->setObjectName(QStringLiteral("networkPortLabel"));
    m_networkPort = lineEdit(QStringLiteral("networkPort"));
    // Five characters hold the largest port, 65535, and also keep the number far from overflowing
    // in addressOfFields().
    m_networkPort->setMaxLength(5);
    m_portLabel->setBuddy(m_networkPort);
    // Room for a dotted address and for any port number, whatever the language around them.
    const QFontMetrics metrics(m_host->font());
    m_host->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("192.168.100.200")) + 16);
    m_networkPort->setFixedWidth(metrics.horizontalAdvance(QStringLiteral("65535")) + 16);
    auto *networkRows = new QGridLayout;
    networkRows->addWidget(m_networkKindLabel, 0, 0);
    networkRows->addWidget(m_networkKind, 0, 1, 1, 3, Qt::AlignLeft);
    networkRows->addWidget(m_hostLabel, 1, 0);
    networkRows->addWidget(m_host, 1, 1);
    networkRows->addWidget(m_portLabel, 1, 2);
    networkRows->addWidget(m_networkPort, 1, 3);
    networkRows->setColumnStretch(1, 1);

    auto *mappingLayout = new QVBoxLayout(m_mapping);
    mappingLayout->addWidget(m_useDevice);
    mappingLayout->addWidget(m_deviceList, 1);
    mappingLayout->addLayout(deviceRow);
    mappingLayout->addWidget(m_useNetwork);
    mappingLayout->addLayout(networkRows);
    mappingLayout->addWidget(m_useDefault);

    m_takesEffect = new QLabel;
    m_takesEffect->setObjectName(QStringLiteral("takesEffect"));
    m_takesEffect->setWordWrap(true);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("portMapStatus"));
    m_status->setWordWrap(true);
    // Lets the operator copy a path or the system's error text out of the message.
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_testButton = new QPushButton;
    m_testButton->setObjectName(QStringLiteral("testConnection"));
    m_save = new QPushButton;
    m_save->setObjectName(QStringLiteral("saveMapping"));
    m_close = new QPushButton;
    m_close->setObjectName(QStringLiteral("closePortMap"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_testButton);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_close);

    auto *right = new QVBoxLayout;
    right->addWidget(m_mapping, 1);
    right->addWidget(m_status);
    right->addWidget(m_takesEffect);
    right->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_ports, 2);
    layout->addLayout(right, 3);

    // The item is null when the tree has no current row; then the fields stay as they are. Row 0
    // is port 1, hence the + 1.
    connect(m_ports, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            loadEntry(m_ports->indexOfTopLevelItem(item) + 1);
    });
    // Also fires when code changes the selection, which is why loadEntry() blocks this list's
    // signals.
    connect(m_deviceList, &QTreeWidget::itemSelectionChanged, this, &PortMapDialog::deviceChosen);
    connect(m_refresh, &QPushButton::clicked, this, &PortMapDialog::refreshDevices);
    // Reacts to changes by code too, so the placeholder stays right when loadEntry() sets the
    // framing.
    connect(m_networkKind, &QComboBox::currentIndexChanged, this, &PortMapDialog::kindChosen);
    // Editing a field is choosing its kind of mapping.
    connect(m_devicePath, &QLineEdit::textEdited, m_useDevice, [this] { m_useDevice->setChecked(true); });
    // textEdited comes from typing and not from setText(), so loadEntry() can fill the fields
    // without switching the kind.
    connect(m_host, &QLineEdit::textEdited, m_useNetwork, [this] { m_useNetwork->setChecked(true); });
    connect(m_networkPort, &QLineEdit::textEdited, m_useNetwork, [this] { m_useNetwork->setChecked(true); });
    // activated is likewise sent for the operator's choice alone, unlike currentIndexChanged
    // above.
    connect(m_networkKind, &QComboBox::activated, m_useNetwork, [this] { m_useNetwork->setChecked(true); });
    connect(m_testButton, &QPushButton::clicked, this, &PortMapDialog::testConnection);
    connect(m_save, &QPushButton::clicked, this, &PortMapDialog::saveMapping);
    // Closing undoes nothing: each save has already written its entry.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs once from the constructor and again at each language change. It must set every caption,
// including those that name the current port and that loadEntry() sets as well.
void PortMapDialog::retranslate()
{
    setWindowTitle(portmaptexts::title());
    m_ports->setHeaderLabels(
        {portmaptexts::portColumn(), portmaptexts::targetColumn(), portmaptexts::kindColumn()});
    for (int port = 1; port <= PortCount; ++port)
        fillPortRow(port);
    m_mapping->setTitle(portmaptexts::mappingFor(m_port));
    m_useDevice->setText(portmaptexts::useDevice());
    m_deviceList->setHeaderLabels({portmaptexts::deviceNameColumn(), portmaptexts::makerColumn(),
                                   portmaptexts::serialNumberColumn(), portmaptexts::deviceColumn()});
    m_refresh->setText(portmaptexts::refreshDevices());
    m_devicePathLabel->setText(portmaptexts::devicePath());
    m_useNetwork->setText(portmaptexts::useNetwork());
    m_networkKindLabel->setText(portmaptexts::networkKind());
    m_networkKind->setItemText(0, portmaptexts::rtuOverTcp());
    m_networkKind->setItemText(1, portmaptexts::modbusTcp());
    m_hostLabel->setText(portmaptexts::host());
    m_portLabel->setText(portmaptexts::port());
    m_useDefault->setText(portmaptexts::useDefault(defaultPortDevice(m_port)));
    m_takesEffect->setText(portmaptexts::takesEffect());
    m_testButton->setText(portmaptexts::testConnection());
    m_save->setText(portmaptexts::saveMapping());
    m_close->setText(portmaptexts::close());
    // Makes the message anew from its function, as the text on display is in the former language.
    if (m_statusText)
        m_status->setText(m_statusText());
}

void PortMapDialog::changeEvent(QEvent *event)
{
    // Qt sends this event when a translator is installed or removed; the base class still gets it
    // afterwards.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

// Stores the function and shows its text; an empty function clears the line. The function may run
// again much later, so it must capture by value whatever it needs.
void PortMapDialog::showStatus(std::function<QString()> text)
{
    m_statusText = std::move(text);
    m_status->setText(m_statusText ? m_statusText() : QString());
}

// Reads the map again instead of taking the new value from the caller, so the row shows what is
// really stored.
void PortMapDialog::fillPortRow(int port)
{
    QTreeWidgetItem *row = m_ports->topLevelItem(port - 1);
    row->setText(TargetColumn, QDir::toNativeSeparators(portDevice(port, m_homeDir)));
    row->setText(KindColumn, kindText(port, m_homeDir));
}

// A number out of range goes to the nearest port: 0 selects COM1. Choosing the port that is
// already current sends no signal, so its fields are not reloaded.
void PortMapDialog::choosePort(int port)
{
    m_ports->setCurrentItem(m_ports->topLevelItem(qBound(1, port, PortCount) - 1));
}

// Sets m_port and brings the fields in line with the stored entry. One of the three kind buttons
// is checked on every path, so mappingOfFields() finds a choice.
void PortMapDialog::loadEntry(int port)
{
    m_port = port;
    m_mapping->setTitle(portmaptexts::mappingFor(port));
    m_useDefault->setText(portmaptexts::useDefault(defaultPortDevice(port)));
    // The message on display spoke of the port chosen before.
    showStatus({});
    const QString target = portDevice(port, m_homeDir);
    // Holds until the function returns, on every path. Without it, marking a row below would run
    // deviceChosen(), which would replace the stored path with the device's mapPath() even if the
    // entry uses the other name.
    const QSignalBlocker blockDevices(m_deviceList);
    m_deviceList->clearSelection();
    if (portEntryKind(port, m_homeDir) == PortEntryKind::Default) {
        m_useDefault->setChecked(true);
        m_devicePath->clear();
        return;
    }
    if (looksLikeNetworkAddress(target)) {
        m_useNetwork->setChecked(true);
        m_devicePath->clear();
        if (const std::optional<NetworkAddress> address = parseNetworkAddress(target)) {
            m_networkKind->setCurrentIndex(m_networkKind->findData(int(address->framing)));
            m_host->setText(address->host);
            m_networkPort->setText(QString::number(address->port));
        }
        return;
    }
    m_useDevice->setChecked(true);
    m_devicePath->setText(target);
    for (int row = 0; row < m_devices.size(); ++row) {
        // The entry may name the device by either path, so both are compared. Row numbers of the
        // list are indexes into m_devices.
        if (m_devices[row].mapPath() == target || m_devices[row].devicePath == target)
            m_deviceList->topLevelItem(row)->setSelected(true);
    }
}

// Filling the list anew loses its selection, so the entry is loaded again to mark its device; this
// also puts the stored mapping back into the fields.
void PortMapDialog::refreshDevices()
{
    fillDevices();
    loadEntry(m_port);
}

void PortMapDialog::fillDevices()
{
    // The list rows are rebuilt right after this, in the same order, because deviceChosen() and
    // loadEntry() use a row number as an index into m_devices.
    m_devices = machineSerialDevices();
    m_deviceList->clear();
    for (const SerialDevice &device : std::as_const(m_devices)) {
        auto *row = new QTreeWidgetItem(m_deviceList);
        // The column shows just the last part of the path; the tooltip has all of it.
        row->setText(NameColumn, QFileInfo(device.mapPath()).fileName());
        row->setToolTip(NameColumn, device.mapPath());
        row->setText(MakerColumn, device.manufacturer);
        row->setText(SerialNumberColumn, device.serialNumber);
        row->setText(PathColumn, device.devicePath);
    }
}

void PortMapDialog::deviceChosen()
{
    const QList<QTreeWidgetItem *> chosen = m_deviceList->selectedItems();
    // Losing the selection fires the signal too; the path in the field is kept then.
    if (chosen.isEmpty())
        return;
    m_devicePath->setText(m_devices[m_deviceList->indexOfTopLevelItem(chosen.first())].mapPath());
    // Needed because setText() does not send the textEdited signal that checks this button for
    // typed input.
    m_useDevice->setChecked(true);
}

void PortMapDialog::kindChosen()
{
    // Modbus TCP has its port; a device server's is whatever it was set to.
    const bool modbusTcp = m_networkKind->currentData().toInt() == int(NetworkFraming::ModbusTcp);
    // Merely a hint: the field stays empty, and addressOfFields() then builds an address text
    // without a port.
    m_networkPort->setPlaceholderText(modbusTcp ? QStringLiteral("502") : QString());
}

// Builds an address text from the fields and has it parsed. On refusal it returns nothing and puts
// the reason in *why, so why must not be null.
std::optional<NetworkAddress> PortMapDialog::addressOfFields(OperatorMessage *why) const
{
    const auto framing = NetworkFraming(m_networkKind->currentData().toInt());
    const QString host = m_host->text().trimmed();
    const QString port = m_networkPort->text().trimmed();
    // Admits plain digits and nothing else, so a sign as in "+80" is refused before toUInt() sees
    // it.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // Only Modbus TCP may leave the port empty.
    if (port.isEmpty() && framing == NetworkFraming::RtuOverTcp) {
        *why = portmaptexts::portNeeded();
        return std::nullopt;
    }
    // "0" and "70000" are refused, "502" passes. The digits are checked first, so toUInt() is not
    // asked about other text.
    if (!port.isEmpty() && (!digits.match(port).hasMatch() || port.toUInt() < 1 || port.toUInt() > 65535)) {
        *why = portmaptexts::badPort(port);
        return std::nullopt;
    }
    // An IPv6 address is typed as it is; the address text wants it in brackets.
    const QString shownHost = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))
                                  ? QStringLiteral("[%1]").arg(host)
                                  : host;
    const QString scheme =
        framing == NetworkFraming::ModbusTcp ? QStringLiteral("modbus-tcp://") : QStringLiteral("tcp://");
    // The parser that reads the map is the judge: what it refuses is never written.
    std::optional<NetworkAddress> address =
        parseNetworkAddress(scheme + shownHost + (port.isEmpty() ? QString() : QLatin1Char(':') + port));
    // The port has passed its own check by now, so the refusal is put down to the host.
    if (!address)
        *why = portmaptexts::badHost(host);
    return address;
}

// Checks the form of the path and not whether the device exists, so an unplugged device can still
// be mapped. The reason for a refusal goes to *why, as in addressOfFields().
std::optional<QString> PortMapDialog::deviceOfFields(OperatorMessage *why) const
{
    const QString path = m_devicePath->text().trimmed();
    if (path.isEmpty()) {
        *why = portmaptexts::noDevice();
        return std::nullopt;
    }
    // "ttyUSB0" is refused, "/dev/ttyUSB0" passes.
    if (!QDir::isAbsolutePath(path) || looksLikeNetworkAddress(path)) {
        *why = portmaptexts::notADevicePath(path);
        return std::nullopt;
    }
    // Tidies the text alone, without following links: "/dev//ttyUSB0" becomes "/dev/ttyUSB0".
    return QDir::cleanPath(path);
}

// Each helper fills refused when it returns nothing; the break then leads to the one place that
// shows it. Callers just stop on an empty result, as the operator has already been told.
std::optional<PortMapDialog::Mapping> PortMapDialog::mappingOfFields()
{
    OperatorMessage refused;
    switch (Mapping::Kind(m_kinds->checkedId())) {
    case Mapping::Kind::Device:
        if (const std::optional<QString> device = deviceOfFields(&refused))
            return Mapping{Mapping::Kind::Device, *device, {}};
        break;
    case Mapping::Kind::Network:
        if (const std::optional<NetworkAddress> address = addressOfFields(&refused))
            return Mapping{Mapping::Kind::Network, address->text(), *address};
        break;
    case Mapping::Kind::Default:
        // The target serves the connection test and the status message; saving this kind removes
        // the entry and does not write the target.
        return Mapping{Mapping::Kind::Default, defaultPortDevice(m_port), {}};
    }
    m_messages.show(refused);
    return std::nullopt;
}

void PortMapDialog::saveMapping()
{
    const int port = m_port;
    const std::optional<Mapping> mapping = mappingOfFields();
    if (!mapping)
        return;
    QString error;
    bool written = false;
    switch (mapping->kind) {
    case Mapping::Kind::Device:
        written = writePortLink(port, m_homeDir, mapping->target, &error);
        break;
    case Mapping::Kind::Network:
        written = writePortFile(port, m_homeDir, mapping->target, &error);
        break;
    case Mapping::Kind::Default:
        written = removePortEntry(port, m_homeDir, &error);
        break;
    }
    // Done before the result is checked, so the row matches the stored entry after a failure too.
    fillPortRow(port);
    if (!written) {
        m_messages.show(
            portmaptexts::writeFailed(QDir::toNativeSeparators(portEntryPath(port, m_homeDir)), error));
        return;
    }
    // Copied because the status function keeps it after mapping is gone.
    const QString target = mapping->target;
    if (mapping->kind == Mapping::Kind::Default)
        showStatus([port, target] { return portmaptexts::mappedToDefault(port, target); });
    else
        showStatus([port, target] { return portmaptexts::mapped(port, target); });
    // Sent after a successful write only, when row and status are already up to date.
    emit mapChanged(port);
}

// Tests what the fields say, not what is stored, so a mapping can be tried before it is saved.
void PortMapDialog::testConnection()
{
    const std::optional<Mapping> mapping = mappingOfFields();
    if (!mapping)
        return;
    // Kept for tested(), as the operator may edit the fields or choose another port while the test
    // runs.
    m_testTarget = mapping->target;
    if (mapping->kind != Mapping::Kind::Network) {
        // The result arrives through tested() before this call returns, so there is no waiting
        // state to show.
        m_tester.testDevice(m_testTarget);
        return;
    }
    // Status and button are set before the test starts, so a result that came at once would not be
    // overwritten by them.
    showStatus([target = m_testTarget] { return portmaptexts::testing(target); });
    m_testButton->setEnabled(false);
    m_tester.testAddress(mapping->address);
}

void PortMapDialog::tested(ConnectionOutcome outcome, const QString &detail)
{
    // Ends the lock set by testConnection(); after a device test the button was never disabled and
    // this changes nothing.
    m_testButton->setEnabled(true);
    showStatus([outcome, detail, target = m_testTarget] {
        // The default timeout is the one that applied, because testConnection() passes none of its
        // own. If it ever does, that value must be given here as well.
        return portmaptexts::outcome(outcome, target, ConnectionTest::DefaultTimeoutMs, detail);
    });
}
