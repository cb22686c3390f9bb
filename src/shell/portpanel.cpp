#include "portpanel.h"

#include "controls.h"
#include "messages.h"
#include "operatortexts.h"
#include "portmap.h"
#include "requeststate.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

namespace {
constexpr char Context[] = "PortPanel";
} // namespace

int selectedItem(const QComboBox *combo)
{
    const int index = combo->currentIndex();
    return index >= 0 && combo->itemText(index) == combo->currentText() ? index : -1;
}

// An editable combo box acts on typing in two places: its inline completer turns a typed "c" into
// "COM1", and Return or a loss of focus then picks the matching item and emits activated. The
// operator's typing must never reopen the port, so only a pick from the list (popup, arrow keys,
// wheel) remains an activation; a typed text simply counts as no selection.
static void actOnlyOnPicks(QComboBox *combo)
{
    combo->setCompleter(nullptr);
    QLineEdit *edit = combo->lineEdit();
    QObject::disconnect(edit, &QLineEdit::returnPressed, combo, nullptr);
    QObject::disconnect(edit, &QLineEdit::editingFinished, combo, nullptr);
}

static QComboBox *makeCombo(QWidget *parent, const QString &name, const QStringList &items,
                            const QString &text, const QRect &place)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
    combo->setGeometry(place);
    actOnlyOnPicks(combo);
    return combo;
}

PortPanel::PortPanel(QWidget *parent, LineLink &serial, RequestState &state, MessageSink &messages,
                     QString homeDir)
    : QGroupBox(parent), m_serial(serial), m_state(state), m_messages(messages),
      m_homeDir(std::move(homeDir))
{
    setObjectName(QStringLiteral("Frame5"));
    captions::setCaption(this, {Context, QT_TRANSLATE_NOOP("PortPanel", "串口设置")});
    setGeometry(twips(6840, 120, 5835, 780));
    const ControlRow rows[] = {
        {ControlKind::Label, "Label3", QT_TRANSLATE_NOOP("PortPanel", "串口号"), 120, 240, 615, 255},
        {ControlKind::Label, "Label5_2", QT_TRANSLATE_NOOP("PortPanel", "波特率"), 2040, 240, 615, 255},
        {ControlKind::Button, "cmdCom", QT_TRANSLATE_NOOP("PortPanel", "保存设置"), 4080, 120, 1095, 495},
    };
    // The lists stay calls: each holds items, a text that is none of them and, for the ports, a
    // tooltip per item, which a row cannot. Every control is made in its turn among them, so the
    // focus still goes port list, rate list, button and each list still covers its label's last pixel.
    auto *portLabel = static_cast<QLabel *>(makeControl(this, rows[0], Context));
    QStringList ports;
    for (int i = 1; i <= 16; ++i)
        ports << QStringLiteral("COM%1").arg(i);
    m_portBox =
        makeCombo(this, QStringLiteral("Combo1"), ports, QStringLiteral("COM4"), twips(720, 240, 1095, 300));
    showPortDevices();
    auto *rateLabel = static_cast<QLabel *>(makeControl(this, rows[1], Context));
    m_baudBox = makeCombo(
        this, QStringLiteral("Combo2"),
        {QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("14400"), QStringLiteral("19200")},
        QStringLiteral("19200"), twips(2640, 240, 1095, 300));
    m_saveButton = static_cast<QPushButton *>(makeControl(this, rows[2], Context));
    portLabel->setBuddy(m_portBox);
    rateLabel->setBuddy(m_baudBox);

    connect(m_portBox, &QComboBox::activated, this, &PortPanel::choosePort);
    connect(m_saveButton, &QPushButton::clicked, this, &PortPanel::saveSettings);
}

void PortPanel::showPortDevices()
{
    for (int i = 0; i < m_portBox->count(); ++i)
        m_portBox->setItemData(i, portDevice(i + 1, m_homeDir), Qt::ToolTipRole);
}

void PortPanel::startUp(const CommSettings &saved)
{
    m_settings = saved;
    if (m_settings.port >= 1)
        m_line.port = m_settings.port;
    m_serial.discardInput();
    m_serial.expect(1);
    if (m_settings.baudRate == 0)
        m_settings.baudRate = 9600;
    // A rate that is not positive leaves the default in force.
    if (m_settings.baudRate > 0)
        m_line.baudRate = m_settings.baudRate;
    for (int i = 0; i < m_baudBox->count(); ++i) {
        if (m_baudBox->itemText(i).toInt() == m_settings.baudRate)
            m_baudBox->setCurrentIndex(i);
    }
    const QString saved_port = QStringLiteral("COM%1").arg(m_settings.port);
    for (int i = 0; i < m_portBox->count(); ++i) {
        if (m_portBox->itemText(i) == saved_port) {
            // Selecting the saved port is the operator's choice: it opens the port.
            m_portBox->setCurrentIndex(i);
            choosePort();
            return;
        }
    }
    emit noPortChosen();
}

bool PortPanel::preparePort(qint32 rate)
{
    if (m_serial.isOpen())
        m_serial.close();
    const int chosen = selectedItem(m_portBox);
    if (chosen < 0) {
        m_messages.show(texts::choosePort());
        emit noPortChosen();
        return false;
    }
    // A port that would not close (held by something else) keeps its number and takes the rate.
    if (m_serial.isOpen()) {
        m_line.port = m_serial.settings().port;
        if (m_serial.setBaudRate(rate))
            m_line.baudRate = rate;
    } else {
        m_line.port = qint16(chosen + 1);
        if (rate > 0)
            m_line.baudRate = rate;
    }
    m_settings.port = m_line.port;
    return true;
}

bool PortPanel::openLine()
{
    if (m_serial.open(m_line))
        return true;
    // A map entry that names no device is said as such, in place of a device it would have opened.
    QString fault;
    const std::optional<QString> device = mappedPortDevice(m_line.port, m_homeDir, &fault);
    emit openFailed(m_serial.openFailure(), device ? *device : QStringLiteral("COM%1: %2").arg(m_line.port).arg(fault));
    return false;
}

void PortPanel::openPort()
{
    // An open that fails (no device, no permission, in use) brings no box here: the next request
    // finds the port closed and shows its box, while the status bar and the traffic log say why.
    openLine();
    m_serial.expect(1);
    m_state.portReady = true;
}

bool PortPanel::useRate(qint32 rate)
{
    if (rate <= 0 || rate > std::numeric_limits<qint16>::max())
        return false;
    showRate(rate);
    emit portChosen();
    if (!preparePort(rate))
        return false;
    m_settings.baudRate = qint16(rate);
    if (m_serial.isOpen())
        return false;
    const bool opened = openLine();
    m_serial.expect(1);
    m_state.portReady = true;
    emit rateNotSaved(rate);
    return opened;
}

void PortPanel::holdForReopen()
{
    if (!m_serial.isOpen())
        m_state.portReady = false;
}

bool PortPanel::reopen()
{
    if (m_serial.isOpen() || !m_serial.open(m_line))
        return false;
    m_serial.expect(1);
    m_state.portReady = true;
    return true;
}

void PortPanel::choosePort()
{
    emit portChosen();
    if (!preparePort(m_settings.baudRate))
        return;
    if (m_serial.isOpen())
        return;
    openPort();
}

void PortPanel::saveSettings()
{
    const int rateItem = selectedItem(m_baudBox);
    const qint32 rate = m_baudBox->itemText(rateItem < 0 ? 0 : rateItem).toInt();
    emit portChosen();
    if (!preparePort(rate))
        return;
    m_settings.baudRate = qint16(rate);
    if (m_serial.isOpen()) {
        m_messages.show(texts::portInUse());
        return;
    }
    openPort();
    const bool saved = writeCommSettings(m_homeDir, m_settings);
    if (saved)
        emit settingsSaved();
    m_messages.show(saved ? texts::settingsSaved() : texts::settingsNotSaved());
}

void PortPanel::showRate(qint32 rate)
{
    const int item = m_baudBox->findText(QString::number(rate));
    if (item >= 0)
        m_baudBox->setCurrentIndex(item);
    else
        m_baudBox->setEditText(QString::number(rate));
}
