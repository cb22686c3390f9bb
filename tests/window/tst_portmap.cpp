// 工具 → 端口映射… as its operator uses it, over a private home directory: every port listed with what
// its entry names, the machine's serial devices with their by-id names, a device and an address
// mapped (and refused where the address is no address), the default brought back, an entry that
// cannot be written, 测试连接 against a port nobody listens on, socat as a live device server with
// the simulated sensor behind it, and ptys; the map read back as the window and kt-sensor read it.
#include "languageswitch.h"
#include "mainwindowfixture.h"
#include "networkaddress.h"
#include "portmap.h"
#include "portmapdialog.h"
#include "portmaptexts.h"
#include "portmaptools.h"
#include "portlink.h"
#include "recordingmessages.h"
#include "serialdevices.h"
#include "simbench.h"
#include "skiporfail.h"

#include "fonts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// An upper bound for waits, not a delay: the QTRY macros and the QProcess waits return as soon as
// their condition holds, so a large value costs time only when a step fails.
constexpr int Patience = 15000; // ms; far above what any step needs

// Column numbers of portTable, in the dialog's order; the enum after it does the same for
// deviceList. They are plain enums so that they pass as the int column of QTreeWidgetItem::text().
// If the dialog's columns are moved, these must move with them.
enum PortColumn { PortNameColumn, TargetColumn, KindColumn };
enum DeviceColumn { NameColumn, MakerColumn, SerialNumberColumn, PathColumn };

// The device a port has without an entry. COM ports count from 1 and ttyS devices from 0, so COM1
// is /dev/ttyS0 and COM16 is /dev/ttyS15.
QString defaultDevice(int port)
{
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

// Listening on port 0 lets the kernel pick a free number. The server goes out of scope on return
// and stops listening, so the number serves both as an address where nobody answers and as one for
// socat to take over. 0 means that no port could be had.
quint16 freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

// Lays a file with exactly these bytes; the caller supplies the line end, and an empty line gives
// an empty file. Opening for writing truncates what was there.
void writeLine(const QString &path, const QByteArray &line)
{
    // The private home starts empty, so ports/ may not exist yet and the open below would fail
    // without it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(line);
}

// socat as a serial device server in "TCP server" mode: a connection on 127.0.0.1 at a free port
// passes its bytes to and from a pty, unchanged. It serves one connection and ends.
class DeviceServer
{
public:
    // A test that stops before a connection was made leaves socat waiting for one. It is asked to
    // end first and killed only when it does not, so that no process outlives the test with the
    // pty still open.
    ~DeviceServer()
    {
        if (m_socat.state() != QProcess::NotRunning) {
            m_socat.terminate();
            if (!m_socat.waitForFinished(Patience)) {
                m_socat.kill();
                m_socat.waitForFinished();
            }
        }
    }

    // Returns once socat is ready to take a connection. Returning right after the process starts
    // would let the dialog connect too early and be refused, which is the outcome of other rows.
    // On failure, error carries what socat had said so far.
    bool start(const QString &device, QString *error)
    {
        m_port = freePort();
        // waitForReadyRead watches the current read channel. socat writes its notices to standard
        // error, so without this line the wait below would look at the wrong stream.
        m_socat.setReadChannel(QProcess::StandardError);
        // Two -d options make socat print notices, among them the "listening on" line that the
        // loop waits for. The pty is opened raw and without echo, because terminal processing
        // would alter Modbus bytes or send them back.
        m_socat.start(SimBench::socatPath(),
                      {QStringLiteral("-d"), QStringLiteral("-d"),
                       QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(m_port),
                       QStringLiteral("FILE:%1,raw,echo=0").arg(device)});
        QByteArray said;
        // The text is gathered over several reads, since the notice may arrive in pieces or after
        // other lines.
        while (!said.contains("listening on")) {
            if (!m_socat.waitForReadyRead(Patience)) {
                *error = QStringLiteral("socat did not listen: %1").arg(QString::fromLocal8Bit(said));
                return false;
            }
            said += m_socat.readAllStandardError();
        }
        return true;
    }

    quint16 port() const { return m_port; }
    // socat ends once the connection it served is closed.
    bool served() { return m_socat.waitForFinished(Patience) && m_socat.exitCode() == 0; }

private:
    QProcess m_socat;
    quint16 m_port = 0;
};

// A host that takes no new connection and says nothing, as one behind a firewall that drops them:
// a listener on 127.0.0.1 with room for one connection waiting to be accepted, taken by a
// connection of its own, so that the kernel drops every further SYN and the caller hears nothing.
class SilentListener
{
public:
    // Both sockets stay open as long as the object lives: closing the waiting connection would
    // free the place it takes, and closing the listener would turn silence into a refusal. A
    // descriptor of -1 was never opened.
    ~SilentListener()
    {
        for (const int fd : {m_waiting, m_listener})
            if (fd >= 0)
                ::close(fd);
    }

    // Opens the listener, learns its port and then fills its queue. The steps depend on each
    // other: the port is known only after bind, and the connection can be made only after listen.
    bool start()
    {
        // The braces zero the structure, so the port is 0 and bind picks a free one.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // getsockname writes the chosen port back into address, which the connect below uses again
        // as its destination.
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        m_waiting = ::socket(AF_INET, SOCK_STREAM, 0);
        // The kernel completes this handshake although nobody calls accept, and the connection
        // then takes the single waiting place. From here on the listener is silent to newcomers.
        return m_waiting >= 0 && ::connect(m_waiting, reinterpret_cast<sockaddr *>(&address), length) == 0;
    }

    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_waiting = -1;
    quint16 m_port = 0;
};

// What ports/comN is made to hold before the dialog opens.
enum class Entry { None, LinkToPty, AddressFile, DevicePathFile, EmptyFile, BadAddressFile, Directory };

} // namespace

// Drives the port map dialog over a private home directory. A test lays an entry with makeEntry,
// opens the dialog, picks a target with chooseDevice or chooseNetwork and saves. The outcome is
// then read in several places: the file or link on disk, portDevice(), the table row, the status
// line, the mapChanged signal and the recorded messages. Controls are found by object name, so
// renaming one in the dialog breaks the tests that use it.
class TestPortMap : public QObject
{
    Q_OBJECT
private:
    // The line, the home, the messages and the dialog of the current test row. The dialog reports
    // to m_messages, so it is declared after it and goes first when the object is destroyed.
    std::unique_ptr<SimBench> m_bench;
    std::unique_ptr<QTemporaryDir> m_home;
    RecordingMessages m_messages;
    std::unique_ptr<PortMapDialog> m_dialog;

    QString home() const { return m_home->path(); }
    QString entry(int port) const { return portEntryPath(port, home()); }

    // A socat pty pair; the simulated sensor on its "sim" end when asked.
    void startLine(bool sensor = false)
    {
        if (SimBench::socatPath().isEmpty())
            SKIP_OR_FAIL_UNDER_CI("socat is not installed");
        m_bench = std::make_unique<SimBench>();
        QString error;
        QVERIFY2(m_bench->startLine(&error), qPrintable(error));
        if (sensor)
            QVERIFY2(m_bench->startSimulator(QStringLiteral(KT_SENSOR_SIM), {}, &error), qPrintable(error));
    }

    // Lays what a port's entry holds beforehand. The tests call it before openDialog, so the
    // dialog meets the entry as it would meet one from an earlier session. LinkToPty needs
    // startLine first, as the pty's path comes from the bench.
    void makeEntry(int port, Entry kind)
    {
        // ports/ is made for Entry::None too, so that case means a directory without this entry,
        // not a missing directory.
        QDir().mkpath(QFileInfo(entry(port)).absolutePath());
        switch (kind) {
        case Entry::None:
            return;
        case Entry::LinkToPty:
            QVERIFY(QFile::link(m_bench->clientDevice(), entry(port)));
            return;
        case Entry::AddressFile:
            writeLine(entry(port), "modbus-tcp://gateway.example:1502\n");
            return;
        case Entry::DevicePathFile:
            writeLine(entry(port), "/dev/ttyUSB3\n");
            return;
        case Entry::EmptyFile:
            writeLine(entry(port), "");
            return;
        case Entry::BadAddressFile:
            writeLine(entry(port), "tcp://gateway.example\n");
            return;
        case Entry::Directory:
            // The directory has a child, so it cannot be removed as an empty one could or replaced
            // by renaming a file over it. The child also shows afterwards that nothing was deleted
            // on the way.
            QVERIFY(QDir().mkpath(entry(port) + QStringLiteral("/kept")));
            return;
        }
    }

    // Refusals go to the recording messages instead of a modal box, which would hold up the test
    // until somebody closed it.
    void openDialog() { m_dialog = std::make_unique<PortMapDialog>(home(), m_messages); }

    // Finds a control by type and object name. A missing one ends the program with its name in the
    // output; a null pointer would crash later and say nothing about the cause.
    template <typename T> T *control(const char *name)
    {
        T *found = m_dialog->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("the port map dialog has no %s", name);
        return found;
    }

    // The row of a port, or null when the port is missing or listed twice. The match is exact,
    // since COM1 is also the beginning of COM10 to COM16. Tests ask again after a save instead of
    // keeping the pointer, so they do not depend on the table keeping its items.
    QTreeWidgetItem *portRow(int port)
    {
        const QList<QTreeWidgetItem *> rows =
            control<QTreeWidget>("portTable")->findItems(QStringLiteral("COM%1").arg(port), Qt::MatchExactly);
        return rows.size() == 1 ? rows.first() : nullptr;
    }

    // Fills in an address as an operator would, key by key. framingIndex is a row of the
    // networkKind list: 0 for tcp, 1 for modbus-tcp. The old texts are cleared first, because
    // keyClicks adds to what is there.
    void chooseNetwork(int framingIndex, const QString &host, const QString &port)
    {
        auto *kind = control<QComboBox>("networkKind");
        kind->setCurrentIndex(framingIndex);
        control<QLineEdit>("networkHost")->clear();
        QTest::keyClicks(control<QLineEdit>("networkHost"), host);
        control<QLineEdit>("networkPort")->clear();
        // With a port to type, the radio button is left to follow the typing, which mapsAddress
        // checks. With an empty port it is clicked here, so the choice does not hang on the other
        // fields.
        if (port.isEmpty())
            control<QRadioButton>("useNetwork")->click();
        else
            QTest::keyClicks(control<QLineEdit>("networkPort"), port);
    }

    // Typing the path has to select useDevice by itself; this helper does not click the radio
    // button, and mapsDevice checks that it is set.
    void chooseDevice(const QString &path)
    {
        control<QLineEdit>("devicePath")->clear();
        QTest::keyClicks(control<QLineEdit>("devicePath"), path);
    }

    // Every entry in ports/ other than the comN entries themselves: what a write left behind.
    QStringList leftovers() const
    {
        // QDir::System is needed for links that lead to devices or to nothing, which a plain
        // listing leaves out. A temporary link left by a failed save would be one of these.
        QStringList names = QDir(home() + QStringLiteral("/ports"))
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        // The pattern covers the whole name: com5 is taken out of the list, while a name such as
        // com5.new would stay in it and be reported.
        names.removeIf([](const QString &name) {
            return QRegularExpression(QStringLiteral("^com[0-9]+$")).match(name).hasMatch();
        });
        return names;
    }

    QString statusText() { return control<QLabel>("portMapStatus")->text(); }

private slots:
    // Set once before any dialog is built, because captionsFit measures texts and sizes that
    // depend on the font.
    void initTestCase() { useProgramFont(); }

    // Qt Test calls this before each data row, not just before each function, so a row never sees
    // entries or messages of the one before.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_messages.shown.clear();
    }

    // Runs after failed rows too. The dialog goes first because it works on the pty and the home
    // directory, which the next two lines take away.
    void cleanup()
    {
        m_dialog.reset();
        m_bench.reset();
        m_home.reset();
        // The language belongs to the whole program, not to a dialog. captionsFit changes it, and
        // the other tests compare Chinese texts.
        switchTo(Language::Chinese);
    }

    // Each row lays one kind of entry at one port. The enum travels as an int because Entry is not
    // registered with Qt's meta-type system as a column type.
    void listsEveryPort_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("kind");   // the kind column's text
        QTest::addColumn<QString>("choice"); // the radio button the port's entry loads into
        QTest::newRow("COM2 link to a pty")
            << 2 << int(Entry::LinkToPty) << portmaptexts::kindDevice() << QStringLiteral("useDevice");
        QTest::newRow("COM3 file naming a device")
            << 3 << int(Entry::DevicePathFile) << portmaptexts::kindDevice() << QStringLiteral("useDevice");
        QTest::newRow("COM4 file with a modbus-tcp address")
            << 4 << int(Entry::AddressFile) << portmaptexts::kindModbusTcp() << QStringLiteral("useNetwork");
        // A faulty address still loads into the network fields, so the operator can mend it there
        // instead of finding the port shown as a default.
        QTest::newRow("COM5 file with an address missing its port")
            << 5 << int(Entry::BadAddressFile) << portmaptexts::kindBadAddress()
            << QStringLiteral("useNetwork");
        // An empty file counts as no entry: the port keeps its default device.
        QTest::newRow("COM6 empty file")
            << 6 << int(Entry::EmptyFile) << portmaptexts::kindDefault() << QStringLiteral("useDefault");
        QTest::newRow("COM16 no entry")
            << 16 << int(Entry::None) << portmaptexts::kindDefault() << QStringLiteral("useDefault");
    }
    // Checks the table against portDevice(), the function that reads the map, and then checks how
    // choosing the port loads its entry into the form.
    void listsEveryPort()
    {
        QFETCH(int, port);
        QFETCH(int, entry);
        QFETCH(QString, kind);
        QFETCH(QString, choice);
        startLine();
        makeEntry(port, Entry(entry));
        openDialog();
        for (int other = 1; other <= PortMapDialog::PortCount; ++other) {
            QTreeWidgetItem *row = portRow(other);
            QVERIFY2(row, qPrintable(QStringLiteral("COM%1 not listed").arg(other)));
            // What the window and kt-sensor open for the port, as they read the map.
            QCOMPARE(row->text(TargetColumn), portDevice(other, home()));
            // The laid entry must affect its own row alone; a row shifted by one would show up
            // here as a wrong default.
            if (other != port) {
                QCOMPARE(row->text(TargetColumn), defaultDevice(other));
                QCOMPARE(row->text(KindColumn), portmaptexts::kindDefault());
            }
        }
        QCOMPARE(portRow(port)->text(KindColumn), kind);

        m_dialog->choosePort(port);
        QVERIFY(m_dialog->findChild<QRadioButton *>(choice)->isChecked());
        QVERIFY(control<QGroupBox>("mappingBox")->title().contains(QStringLiteral("COM%1").arg(port)));
        if (choice == QLatin1String("useDevice"))
            QCOMPARE(control<QLineEdit>("devicePath")->text(), portDevice(port, home()));
        if (Entry(entry) == Entry::AddressFile) {
            const std::optional<NetworkAddress> address = parseNetworkAddress(portDevice(port, home()));
            QVERIFY(address);
            QCOMPARE(control<QLineEdit>("networkHost")->text(), address->host);
            QCOMPARE(control<QLineEdit>("networkPort")->text(), QString::number(address->port));
            // The list's item data holds the framing's enum value. mapsAddress compares the parsed
            // framing with the row number, so rows and enum values must keep the same order.
            QCOMPARE(control<QComboBox>("networkKind")->currentData().toInt(), int(address->framing));
        }
    }

    // As far as this machine has serial devices: each listed by its by-id name where udev made one,
    // with the maker and serial number QSerialPortInfo gives and its plain name beside it; choosing
    // it maps the port to the by-id name.
    void listsMachineDevices_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QString>("serialNumber");
        const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
        // A skip in the data function skips the whole test. Without it there would be no rows, and
        // the test would run once with nothing to fetch.
        if (ports.isEmpty())
            QSKIP("this machine has no serial devices to list");
        for (const QSerialPortInfo &port : ports)
            QTest::newRow(qPrintable(port.systemLocation()))
                << port.systemLocation() << port.manufacturer() << port.serialNumber();
    }
    // Works out the expected by-id name on its own, by following the links, and compares it with
    // what the dialog lists and maps.
    void listsMachineDevices()
    {
        QFETCH(QString, device);
        QFETCH(QString, maker);
        QFETCH(QString, serialNumber);
        QString byId;
        const QString canonical = QFileInfo(device).canonicalFilePath();
        // On a machine without /dev/serial/by-id the iterator yields nothing and byId stays empty.
        // QDir::System is needed because the links lead to device nodes.
        for (QDirIterator it(QStringLiteral("/dev/serial/by-id"), QDir::System | QDir::Files);
             it.hasNext();) {
            const QString link = it.next();
            // Both sides are canonical paths, so relative and absolute links compare alike. The
            // first match is kept when several links lead to one device.
            if (byId.isEmpty() && QFileInfo(link).canonicalFilePath() == canonical)
                byId = link;
        }
        openDialog();
        auto *list = control<QTreeWidget>("deviceList");
        const QList<QTreeWidgetItem *> rows = list->findItems(device, Qt::MatchExactly, PathColumn);
        QCOMPARE(rows.size(), 1);
        QTreeWidgetItem *row = rows.first();
        QCOMPARE(row->text(MakerColumn), maker);
        QCOMPARE(row->text(SerialNumberColumn), serialNumber);
        // The by-id name stays with the adapter when it is plugged in elsewhere, whereas a name
        // such as ttyUSB0 may go to another device. The plain path is used where no link exists.
        const QString mapped = byId.isEmpty() ? device : byId;
        QCOMPARE(row->text(NameColumn), QFileInfo(mapped).fileName());

        m_dialog->choosePort(9);
        list->setCurrentItem(row);
        QVERIFY(control<QRadioButton>("useDevice")->isChecked());
        QCOMPARE(control<QLineEdit>("devicePath")->text(), mapped);
        m_dialog->saveMapping();
        // A device is mapped by a symbolic link, while an address is written into a file, as
        // mapsAddress shows.
        QVERIFY(QFileInfo(entry(9)).isSymLink());
        QCOMPARE(portDevice(9, home()), mapped);
    }

    // The by-id names are found by where their links lead, over real links to real ptys.
    void findsByIdNames_data()
    {
        QTest::addColumn<QString>("linkName"); // empty: no link leads to the device
        QTest::addColumn<bool>("relative");
        QTest::newRow("relative link as udev makes it")
            << QStringLiteral("usb-FTDI_USB_RS485_A10KX1-if00-port0") << true;
        QTest::newRow("absolute link") << QStringLiteral("usb-1a86_USB_Serial-if00-port0") << false;
        QTest::newRow("no by-id name") << QString() << false;
    }
    // Gives withByIdNames a temporary directory in place of /dev/serial/by-id, with ptys standing
    // for adapters, so the search can be tested on a machine without serial hardware.
    void findsByIdNames()
    {
        QFETCH(QString, linkName);
        QFETCH(bool, relative);
        startLine();
        // The devices are given by their canonical paths, so that a link resolved to its end
        // yields exactly the same text.
        const QString named = QFileInfo(m_bench->clientDevice()).canonicalFilePath();
        const QString other = QFileInfo(m_bench->simulatorDevice()).canonicalFilePath();
        QTemporaryDir byId;
        // A link whose device is gone leads nowhere and names nothing.
        QVERIFY(QFile::link(QStringLiteral("/dev/kt-no-such-device"),
                            byId.filePath(QStringLiteral("usb-Gone-if00"))));
        if (!linkName.isEmpty()) {
            // The relative target is worked out from the directory that holds the link, because
            // that is where the system resolves it from.
            const QString target = relative ? QDir(byId.path()).relativeFilePath(named) : named;
            QVERIFY(QFile::link(target, byId.filePath(linkName)));
        }
        // The device with a link is passed in second. It can come out first only if the function
        // moves it there, which the last check asks for.
        const QList<SerialDevice> devices =
            withByIdNames({SerialDevice{other, {}, QStringLiteral("maker"), QStringLiteral("B")},
                           SerialDevice{named, {}, QStringLiteral("maker"), QStringLiteral("A")}},
                          byId.path());
        QCOMPARE(devices.size(), 2);
        // One device at most has a name. The other must get an empty byIdPath, and its mapPath()
        // then falls back to the device path; the serial number shows that each record kept its
        // own fields when the order changed.
        for (const SerialDevice &device : devices) {
            const bool isNamed = device.devicePath == named && !linkName.isEmpty();
            QCOMPARE(device.byIdPath, isNamed ? byId.filePath(linkName) : QString());
            QCOMPARE(device.mapPath(), isNamed ? byId.filePath(linkName) : device.devicePath);
            QCOMPARE(device.serialNumber,
                     device.devicePath == named ? QStringLiteral("A") : QStringLiteral("B"));
        }
        // The one with a stable name is offered first.
        if (!linkName.isEmpty())
            QCOMPARE(devices.first().devicePath, named);
    }

    // The rows differ in what the new link has to replace: nothing, an address, another device's
    // path or an empty file.
    void mapsDevice_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("before");
        QTest::newRow("COM1 without an entry") << 1 << int(Entry::None);
        QTest::newRow("COM8 over an address file") << 8 << int(Entry::AddressFile);
        QTest::newRow("COM12 over a file naming another device") << 12 << int(Entry::DevicePathFile);
        QTest::newRow("COM16 over an empty file") << 16 << int(Entry::EmptyFile);
    }
    // Maps a port to a pty through the form and checks that the disk, the map reader, the table,
    // the status line and the signal agree.
    void mapsDevice()
    {
        QFETCH(int, port);
        QFETCH(int, before);
        startLine();
        makeEntry(port, Entry(before));
        openDialog();
        // The spy has to exist before the save, since it records only signals emitted after it was
        // made.
        QSignalSpy changed(m_dialog.get(), &PortMapDialog::mapChanged);
        m_dialog->choosePort(port);
        chooseDevice(m_bench->clientDevice());
        QVERIFY(control<QRadioButton>("useDevice")->isChecked());
        QTest::mouseClick(control<QPushButton>("saveMapping"), Qt::LeftButton);

        QVERIFY(m_messages.shown.isEmpty());
        const QFileInfo written(entry(port));
        // QFileInfo looks at the entry itself here. An old file that was kept and filled with the
        // path would read the same through portDevice(), but it would not be a link.
        QVERIFY(written.isSymLink());
        QCOMPARE(written.symLinkTarget(), m_bench->clientDevice());
        QCOMPARE(portDevice(port, home()), m_bench->clientDevice());
        QCOMPARE(portRow(port)->text(TargetColumn), m_bench->clientDevice());
        QCOMPARE(portRow(port)->text(KindColumn), portmaptexts::kindDevice());
        QCOMPARE(statusText(), portmaptexts::mapped(port, m_bench->clientDevice()));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toInt(), port);
        // Nothing but comN entries may remain in ports/, so any helper file used for the save is
        // gone.
        QCOMPARE(leftovers(), QStringList());
    }

    // Rows with a line are accepted and rows with a refusal are not; just one of the two columns
    // is filled. The port is passed as text so that rows can hold values that are no port numbers.
    void mapsAddress_data()
    {
        QTest::addColumn<int>("framing"); // the kind list's row
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("line");    // what ports/comN holds afterwards; empty when refused
        QTest::addColumn<QString>("refusal"); // the box that says why
        const int rtu = 0;
        const int modbusTcp = 1;
        QTest::newRow("tcp://127.0.0.1:4001") << rtu << "127.0.0.1"
                                              << "4001"
                                              << "tcp://127.0.0.1:4001" << QString();
        // 502 is the standard Modbus TCP port and is written out in the entry, so a reader of the
        // file does not have to know the default.
        QTest::newRow("modbus-tcp without a port is 502") << modbusTcp << "gateway.example"
                                                          << ""
                                                          << "modbus-tcp://gateway.example:502" << QString();
        QTest::newRow("modbus-tcp://10.1.2.3:1502") << modbusTcp << "10.1.2.3"
                                                    << "1502"
                                                    << "modbus-tcp://10.1.2.3:1502" << QString();
        // The host is typed without brackets and stored with them. Otherwise the colons in
        // fd00::17 could not be told from the one before the port.
        QTest::newRow("IPv6 host typed bare") << modbusTcp << "fd00::17"
                                              << "502"
                                              << "modbus-tcp://[fd00::17]:502" << QString();
        QTest::newRow("space in the host")
            << rtu << "10.0.0 .5"
            << "4001" << QString() << portmaptexts::badHost(QStringLiteral("10.0.0 .5")).text;
        QTest::newRow("no host") << modbusTcp << ""
                                 << "502" << QString() << portmaptexts::badHost(QString()).text;
        QTest::newRow("slash in the host")
            << rtu << "gw/1"
            << "4001" << QString() << portmaptexts::badHost(QStringLiteral("gw/1")).text;
        // The empty port that modbus-tcp accepts above is refused here, since tcp has no usual
        // port to fall back on.
        QTest::newRow("tcp without a port") << rtu << "10.0.0.5"
                                            << "" << QString() << portmaptexts::portNeeded().text;
        QTest::newRow("port 0") << rtu << "10.0.0.5"
                                << "0" << QString() << portmaptexts::badPort(QStringLiteral("0")).text;
        // 65535 is the largest port number. 65536 would wrap to 0 in 16 bits, so the range has to
        // be checked before the value is narrowed.
        QTest::newRow("port 65536") << modbusTcp << "10.0.0.5"
                                    << "65536" << QString()
                                    << portmaptexts::badPort(QStringLiteral("65536")).text;
        // The last character is a letter l, not the digit 1. The whole text is refused; the
        // leading 50 is not taken as the port.
        QTest::newRow("port with a letter")
            << modbusTcp << "10.0.0.5"
            << "50l" << QString() << portmaptexts::badPort(QStringLiteral("50l")).text;
    }
    void mapsAddress()
    {
        QFETCH(int, framing);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, line);
        QFETCH(QString, refusal);
        constexpr int Port = 5;
        startLine();
        // What was there stays when the address is refused.
        makeEntry(Port, Entry::LinkToPty);
        openDialog();
        QSignalSpy changed(m_dialog.get(), &PortMapDialog::mapChanged);
        m_dialog->choosePort(Port);
        chooseNetwork(framing, host, port);
        QVERIFY(control<QRadioButton>("useNetwork")->isChecked());
        QTest::mouseClick(control<QPushButton>("saveMapping"), Qt::LeftButton);

        // A refusal gives one warning and leaves the link, the map and the signal count as they
        // were, so the form is checked before the entry is touched.
        if (line.isEmpty()) {
            QCOMPARE(m_messages.texts(), QStringList{refusal});
            QCOMPARE(m_messages.shown.first().title, portmaptexts::title());
            QCOMPARE(m_messages.shown.first().icon, MessageIcon::Warning);
            QVERIFY(QFileInfo(entry(Port)).isSymLink());
            QCOMPARE(portDevice(Port, home()), m_bench->clientDevice());
            QCOMPARE(changed.size(), 0);
            return;
        }
        QVERIFY2(m_messages.shown.isEmpty(), qPrintable(m_messages.texts().join(u'\n')));
        // The entry was a link to the pty. It has to be replaced by a file: opening it for writing
        // would follow the link and send the address down the serial line.
        QVERIFY(!QFileInfo(entry(Port)).isSymLink());
        QFile file(entry(Port));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(file.readAll()), line + u'\n');
        QCOMPARE(portDevice(Port, home()), line);
        // Reading the line back through the parser shows that what was written is also understood,
        // brackets and default port included.
        const std::optional<NetworkAddress> address = parseNetworkAddress(portDevice(Port, home()));
        QVERIFY(address);
        QCOMPARE(int(address->framing), framing);
        QCOMPARE(portRow(Port)->text(TargetColumn), line);
        QCOMPARE(portRow(Port)->text(KindColumn), address->framing == NetworkFraming::ModbusTcp
                                                      ? portmaptexts::kindModbusTcp()
                                                      : portmaptexts::kindRtuOverTcp());
        QCOMPARE(statusText(), portmaptexts::mapped(Port, line));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(leftovers(), QStringList());
    }

    // The row without an entry covers saving a default where there is nothing to remove, which has
    // to succeed as well.
    void mapsBackToDefault_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("before");
        QTest::newRow("COM2 from a link") << 2 << int(Entry::LinkToPty);
        QTest::newRow("COM10 from an address file") << 10 << int(Entry::AddressFile);
        QTest::newRow("COM4 without an entry") << 4 << int(Entry::None);
    }
    // The default is stored as the absence of an entry, so saving it deletes the link or file. No
    // file naming the default device is written.
    void mapsBackToDefault()
    {
        QFETCH(int, port);
        QFETCH(int, before);
        startLine();
        makeEntry(port, Entry(before));
        openDialog();
        m_dialog->choosePort(port);
        control<QRadioButton>("useDefault")->click();
        QTest::mouseClick(control<QPushButton>("saveMapping"), Qt::LeftButton);

        QVERIFY(m_messages.shown.isEmpty());
        // Both checks are needed: exists() follows a link and is also false for one that leads
        // nowhere, so on its own it would miss a dangling link left behind.
        QVERIFY(!QFileInfo(entry(port)).isSymLink());
        QVERIFY(!QFileInfo::exists(entry(port)));
        // The device a link named is left alone.
        QVERIFY(QFileInfo::exists(m_bench->clientDevice()));
        QCOMPARE(portDevice(port, home()), defaultDevice(port));
        QCOMPARE(portRow(port)->text(TargetColumn), defaultDevice(port));
        QCOMPARE(portRow(port)->text(KindColumn), portmaptexts::kindDefault());
        QCOMPARE(statusText(), portmaptexts::mappedToDefault(port, defaultDevice(port)));
    }

    // Two obstacles that hold for root as well, unlike missing write permission: a file where the
    // ports/ directory should be, and a filled directory where the entry should be.
    void reportsEntryThatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("portsIsFile"); // else ports/comN is a directory
        QTest::newRow("device, ports/ is a file") << "useDevice" << true;
        QTest::newRow("address, ports/ is a file") << "useNetwork" << true;
        QTest::newRow("device, entry is a directory") << "useDevice" << false;
        QTest::newRow("address, entry is a directory") << "useNetwork" << false;
        QTest::newRow("default, entry is a directory") << "useDefault" << false;
    }
    // A failed save must be told once and change nothing. Each choice takes its own way of
    // writing: a link, a file or a removal.
    void reportsEntryThatCannotBeWritten()
    {
        QFETCH(QString, choice);
        QFETCH(bool, portsIsFile);
        constexpr int Port = 3;
        startLine();
        if (portsIsFile)
            writeLine(home() + QStringLiteral("/ports"), "not a directory\n");
        else
            makeEntry(Port, Entry::Directory);
        openDialog();
        QSignalSpy changed(m_dialog.get(), &PortMapDialog::mapChanged);
        // The target shown before the attempt, kept as text. After the failure the table must show
        // this and not the target that could not be saved.
        const QString shownBefore = portRow(Port)->text(TargetColumn);
        m_dialog->choosePort(Port);
        if (choice == QLatin1String("useDevice"))
            chooseDevice(m_bench->clientDevice());
        else if (choice == QLatin1String("useNetwork"))
            chooseNetwork(0, QStringLiteral("127.0.0.1"), QStringLiteral("4001"));
        else
            control<QRadioButton>("useDefault")->click();
        QTest::mouseClick(control<QPushButton>("saveMapping"), Qt::LeftButton);

        QCOMPARE(m_messages.shown.size(), 1);
        const RecordedMessage &box = m_messages.shown.first();
        QCOMPARE(box.title, portmaptexts::title());
        QCOMPARE(box.icon, MessageIcon::Warning);
        // The operator has to learn which path is in the way, so the entry's full path must be
        // part of the message.
        QVERIFY2(box.text.contains(QDir::toNativeSeparators(entry(Port))), qPrintable(box.text));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(portRow(Port)->text(TargetColumn), shownBefore);
        QCOMPARE(portDevice(Port, home()), defaultDevice(Port));
        if (!portsIsFile)
            QVERIFY(QFileInfo::exists(entry(Port) + QStringLiteral("/kept")));
    }

    // peer names a situation that the test body sets up; expected is the outcome the dialog should
    // report. Network and device targets share the table because the same button tests both.
    void testsConnection_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<int>("expected"); // ConnectionOutcome
        QTest::newRow("tcp:// nobody listening") << "refusing tcp" << int(ConnectionOutcome::Refused);
        QTest::newRow("modbus-tcp:// nobody listening")
            << "refusing modbus-tcp" << int(ConnectionOutcome::Refused);
        QTest::newRow("socat device server, sensor behind it")
            << "device server" << int(ConnectionOutcome::Connected);
        QTest::newRow("listener that drops every new connection")
            << "silent" << int(ConnectionOutcome::NoAnswer);
        // .invalid never resolves (RFC 6761), with or without a name server at hand.
        QTest::newRow("host name that does not resolve")
            << "unknown host" << int(ConnectionOutcome::HostNotFound);
        QTest::newRow("pty") << "pty" << int(ConnectionOutcome::Opened);
        QTest::newRow("device that is not there") << "missing" << int(ConnectionOutcome::DeviceNotFound);
        QTest::newRow("pty already held open") << "held pty" << int(ConnectionOutcome::Busy);
        // root may open whatever it likes
        if (::geteuid() != 0)
            QTest::newRow("pty the user may not open")
                << "forbidden pty" << int(ConnectionOutcome::PermissionDenied);
    }
    // Sets up one peer, enters its address or path, presses testConnection and waits for the
    // status line. Nothing is saved at any point.
    void testsConnection()
    {
        QFETCH(QString, peer);
        QFETCH(int, expected);
        startLine(peer == QLatin1String("device server"));
        openDialog();
        m_dialog->choosePort(7);
        // The peers are declared here, outside the branches, so that they stay alive until the end
        // of the test. Inside a branch they would be gone before the button is pressed.
        DeviceServer server;
        SilentListener silent;
        QSerialPort holder;
        QString target;
        if (peer.startsWith(QLatin1String("refusing"))) {
            // "refusing tcp" does not end with "modbus-tcp", so the longer suffix tells the two
            // rows apart.
            const bool modbusTcp = peer.endsWith(QLatin1String("modbus-tcp"));
            const quint16 port = freePort();
            chooseNetwork(modbusTcp ? 1 : 0, QStringLiteral("127.0.0.1"), QString::number(port));
            target = QStringLiteral("%1://127.0.0.1:%2").arg(modbusTcp ? "modbus-tcp" : "tcp").arg(port);
        } else if (peer == QLatin1String("device server")) {
            QString error;
            QVERIFY2(server.start(m_bench->clientDevice(), &error), qPrintable(error));
            chooseNetwork(0, QStringLiteral("127.0.0.1"), QString::number(server.port()));
            target = QStringLiteral("tcp://127.0.0.1:%1").arg(server.port());
        } else if (peer == QLatin1String("silent")) {
            // The listener's queue has to be full before the dialog connects; with a place left,
            // the connection would succeed.
            QVERIFY(silent.start());
            chooseNetwork(1, QStringLiteral("127.0.0.1"), QString::number(silent.port()));
            target = QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(silent.port());
        } else if (peer == QLatin1String("unknown host")) {
            chooseNetwork(0, QStringLiteral("kt-gateway.invalid"), QStringLiteral("4001"));
            target = QStringLiteral("tcp://kt-gateway.invalid:4001");
        } else if (peer == QLatin1String("missing")) {
            // The path lies in the test's own new home directory, so no device of the machine can
            // have that name.
            target = m_home->filePath(QStringLiteral("ttyUSB-unplugged"));
            chooseDevice(target);
        } else {
            target = m_bench->clientDevice();
            chooseDevice(target);
            if (peer == QLatin1String("held pty")) {
                holder.setPortName(target);
                // The pty is held by a second QSerialPort in this process until the test returns,
                // as another program would hold it. The dialog must report it as busy, not as
                // missing.
                QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
            }
            if (peer == QLatin1String("forbidden pty"))
                QVERIFY(
                    QFile::setPermissions(QFileInfo(target).canonicalFilePath(), QFileDevice::Permissions()));
        }
        QTest::mouseClick(control<QPushButton>("testConnection"), Qt::LeftButton);

        // The expected text is built from the same function the dialog's texts come from, with the
        // timeout that applies when none is set. It contains the target, so a test of a wrong
        // address would not match.
        const QString said = portmaptexts::outcome(ConnectionOutcome(expected), target,
                                                   ConnectionTest::DefaultTimeoutMs, QString());
        // The result arrives later, through the event loop, so the text is polled. The silent
        // listener needs the longest: nothing comes back, and the test's own timeout has to end
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), said, Patience);
        // A button left disabled would keep the operator from trying again after a failure.
        QVERIFY(control<QPushButton>("testConnection")->isEnabled());
        QVERIFY(m_messages.shown.isEmpty());
        // The test writes nothing.
        QVERIFY(!QFileInfo::exists(entry(7)) && !QFileInfo(entry(7)).isSymLink());
        if (peer == QLatin1String("device server"))
            QVERIFY(server.served());
    }

    // What the dialog writes is what the window shows for the port: the port list's item says it.
    void windowShowsNewMapping_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::newRow("device") << "useDevice";
        QTest::newRow("address") << "useNetwork";
        QTest::newRow("default") << "useDefault";
    }
    // Takes the operator's whole way: the tools menu, the dialog, the save, and then the tooltip
    // of the port's item in the main window's list.
    void windowShowsNewMapping()
    {
        QFETCH(QString, choice);
        constexpr int Port = 6;
        startLine();
        MainWindowFixture window;
        // The window has a home of its own, apart from m_home. The link is laid there and the
        // window restarted, so that it starts with COM6 already mapped and each choice is a
        // change.
        QDir().mkpath(window.home() + QStringLiteral("/ports"));
        QFile::link(m_bench->clientDevice(), portEntryPath(Port, window.home()));
        window.restart();
        auto *tools = window.window().findChild<PortMapTools *>();
        QVERIFY(tools);
        QAction *item = nullptr;
        // The item is looked up by its visible text, so a menu that lost its caption fails here.
        for (QAction *action : window.window().toolsMenu()->actions())
            if (action->text() == portmaptexts::menuAction().translated())
                item = action;
        QVERIFY(item);
        // trigger() returns while the dialog is still on screen, so it does not block as a modal
        // box would, and the test can go on to use it.
        item->trigger();
        PortMapDialog *dialog = tools->portMapDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        dialog->choosePort(Port);
        if (choice == QLatin1String("useDevice"))
            dialog->findChild<QLineEdit *>(QStringLiteral("devicePath"))->setText(m_bench->simulatorDevice());
        if (choice == QLatin1String("useNetwork")) {
            dialog->findChild<QLineEdit *>(QStringLiteral("networkHost"))
                ->setText(QStringLiteral("10.9.8.7"));
            dialog->findChild<QLineEdit *>(QStringLiteral("networkPort"))->setText(QStringLiteral("4001"));
        }
        // setText() is not typing, so the radio button is clicked to make the choice certain. It
        // comes last, after the fields are filled.
        dialog->findChild<QRadioButton *>(choice)->click();
        auto *box = window.window().findChild<QComboBox *>(QStringLiteral("Combo1"));
        // Items count from 0 and ports from 1, so COM6 is item 5. The target is kept in the item's
        // tooltip.
        const QString before = box->itemData(Port - 1, Qt::ToolTipRole).toString();
        QCOMPARE(before, m_bench->clientDevice());
        dialog->findChild<QPushButton *>(QStringLiteral("saveMapping"))->click();

        QVERIFY(window.messages.shown.isEmpty());
        const QString after = box->itemData(Port - 1, Qt::ToolTipRole).toString();
        QCOMPARE(after, portDevice(Port, window.home()));
        // The comparison above would also hold if neither the map nor the list had changed; this
        // one rules that out.
        QVERIFY(after != before);
    }

    // kt-sensor reads the map the dialog wrote: the saved port, mapped to the sensor's line, gives
    // what the line itself gives.
    void ktSensorReadsTheMap_data()
    {
        QTest::addColumn<int>("port");
        QTest::newRow("COM7") << 7;
        QTest::newRow("COM16") << 16;
    }
    // Reads the sensor twice with the command line program, once with the device named outright
    // and once through the saved port and the map, and compares the output.
    void ktSensorReadsTheMap()
    {
        QFETCH(int, port);
        startLine(true);
        openDialog();
        m_dialog->choosePort(port);
        chooseDevice(m_bench->clientDevice());
        m_dialog->saveMapping();
        QVERIFY(m_messages.shown.isEmpty());
        // comm.set holds the saved port and speed, for example "7,9600". The second read gets its
        // port from here, as it is given no --port.
        writeLine(m_home->filePath(QStringLiteral("comm.set")),
                  QStringLiteral("%1,9600\r\n").arg(port).toLatin1());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the child process at the private home. Without it the program would look at the
        // map and settings of the user who runs the tests.
        env.insert(QStringLiteral("KT_SENSOR_TOOL_HOME"), home());
        // Runs one read and returns its exit code and standard output. A program that hangs is
        // killed after a minute, so the test run cannot stall on it.
        const auto read = [&env](const QStringList &args) {
            QProcess process;
            process.setProcessEnvironment(env);
            process.start(QStringLiteral(KT_SENSOR), QStringList{QStringLiteral("read")} + args);
            if (!process.waitForFinished(60000)) {
                process.kill();
                process.waitForFinished();
            }
            return std::make_pair(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()));
        };
        const auto direct = read({QStringLiteral("--port"), m_bench->clientDevice()});
        QCOMPARE(direct.first, 0);
        const auto mapped = read({});
        QCOMPARE(mapped.first, 0);
        // The simulated sensor gives the same values each time, so equal output means that the
        // mapped read reached the same line.
        QCOMPARE(mapped.second, direct.second);
        // The bench's log has to show two rx lines. Equal texts alone would not prove that both
        // reads went over the line.
        QVERIFY(m_bench->waitForLogLines({QStringLiteral("rx")}, 2, Patience));
    }

    // An entry that names no device opens nothing, and the window says why where it says why a
    // port did not open, naming the entry: it never opens /dev/ttyS<N-1> in its place. A device
    // after blank lines is the one opened.
    void faultyEntryIsSaidWhereThePortOpens_data()
    {
        // In the last row @pty stands for the pty's path, which is not known until the line has
        // been started.
        QTest::addColumn<QString>("lay"); // "self", "loop", or the file's bytes ("@pty": the line's end)
        QTest::addColumn<QString>("fault"); // after the entry's path; empty: the port opens

        QTest::newRow("link to itself") << "self" << " is a symbolic link loop";
        QTest::newRow("link leading back through another") << "loop" << " is a symbolic link loop";
        QTest::newRow("file of blank lines") << "\n\r\n  \n" << " names no device or address: its first lines are blank";
        QTest::newRow("pty after blank lines") << "\n\n@pty\n" << "";
    }
    // Tests a faulty entry in two halves: the real PortLink must refuse it with the right reason,
    // and the window must pass that reason on to the operator.
    void faultyEntryIsSaidWhereThePortOpens()
    {
        QFETCH(QString, lay);
        QFETCH(QString, fault);
        constexpr int Port = 1;
        startLine();
        // The test calls startUp() itself further down, after the entry has been laid and the fake
        // link has been given its refusal.
        MainWindowFixture f(QByteArray(), false);
        const QString entry = portEntryPath(Port, f.home());
        QVERIFY(QDir().mkpath(QFileInfo(entry).absolutePath()));
        if (lay == QLatin1String("self")) {
            QVERIFY(QFile::link(entry, entry));
        } else if (lay == QLatin1String("loop")) {
            // hop leads to the entry and the entry back to hop. A symbolic link may be made before
            // its target exists, so the order of the two calls is free.
            const QString hop = QFileInfo(entry).absolutePath() + QStringLiteral("/hop");
            QVERIFY(QFile::link(entry, hop));
            QVERIFY(QFile::link(hop, entry));
        } else {
            writeLine(entry, QString(lay).replace(QStringLiteral("@pty"), m_bench->clientDevice()).toLocal8Bit());
        }

        // The window's own link to the port.
        PortLink link(f.home());
        const bool opened = link.open(PortSettings{Port, 9600});
        // An empty fault means the port should open, so the two values must match in each row.
        QCOMPARE(opened, fault.isEmpty());
        // The row that opens is done here: the blank lines were skipped and the pty's path was
        // found. What follows is about refusals.
        if (opened) {
            QCOMPARE(portDevice(Port, f.home()), m_bench->clientDevice());
            return;
        }
        QCOMPARE(link.openFailure(), OpenFailure::Other);

        // What the window says of it, with the same refusal from its test link.
        f.serial.available = false;
        // The window runs over a fake link, so the reason found by the real one is copied into it;
        // the window then has the same failure to report.
        f.serial.whyUnavailable = link.openFailure();
        f.window().startUp();
        QVERIFY(!f.serial.isOpen());
        // The fault texts begin with a blank and follow straight after the path. Entry and fault
        // are filled in together by one arg() call, so a percent sign in the path is not taken for
        // a placeholder.
        const QString said = QStringLiteral("无法打开 COM%1: %2%3").arg(Port).arg(entry, fault);
        QTRY_COMPARE_WITH_TIMEOUT(f.find<QLabel>(QStringLiteral("lastOutcome"))->text(), said, Patience);
        QVERIFY(!said.contains(defaultDevice(Port)));
    }

    // Every caption of the dialog inside its control at the size the dialog opens at, in both
    // languages, with the longest thing the status line says.
    void captionsFit_data()
    {
        QTest::addColumn<int>("language");
        for (const LanguageRow &language : Languages)
            QTest::newRow(language.name) << int(language.language);
    }
    // Opens the dialog in one language, brings the status line to its long text and compares each
    // visible caption's need with the room it has.
    void captionsFit()
    {
        QFETCH(int, language);
        // Switched before the dialog is built, so that it is laid out with the captions of this
        // language from the start.
        switchTo(Language(language));
        openDialog();
        m_dialog->choosePort(16);
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
        // A long by-id path to a device that does not exist. The failed test puts the path into
        // the status line and makes it long.
        chooseDevice(m_home->filePath(QStringLiteral("serial/by-id/usb-FTDI_USB_RS485_A10KX1-if00-port0")));
        QTest::mouseClick(control<QPushButton>("testConnection"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!statusText().isEmpty(), Patience);
        // The layout takes the longer text in on its next turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QStringList misfits;
        QStringList names; // every captioned control has a name a test can find it by
        for (QWidget *w : m_dialog->findChildren<QWidget *>()) {
            // Hidden controls have no final size from the layout, so measuring them would report
            // false misfits.
            if (!w->isVisible())
                continue;
            QString caption;
            if (auto *label = qobject_cast<QLabel *>(w))
                caption = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                caption = button->text();
            else if (auto *frame = qobject_cast<QGroupBox *>(w))
                caption = frame->title();
            if (caption.isEmpty())
                continue;
            names << w->objectName();
            const QSize needed = w->minimumSizeHint();
            const bool wraps = qobject_cast<QLabel *>(w) && static_cast<QLabel *>(w)->wordWrap();
            // A label that wraps needs a height that depends on its width: the narrower it is, the
            // more lines it takes. Its size hint is worked out for some other width, so
            // heightForWidth is asked with the real one.
            const int height = wraps ? w->heightForWidth(w->width()) : needed.height();
            if (w->width() < needed.width() || w->height() < height)
                misfits << QStringLiteral("%1 \"%2\": %3x%4 for %5x%6")
                               .arg(w->objectName(), caption)
                               .arg(w->width())
                               .arg(w->height())
                               .arg(needed.width())
                               .arg(height);
        }
        // The fields whose text is typed: an address and a port number in view whole.
        const auto roomFor = [](QLineEdit *edit, const QString &text) {
            // A line edit shows a caption of its own in no way, so its room is measured from the
            // text's width, with 8 pixels more for the frame and margins around it.
            return edit->width() >= edit->fontMetrics().horizontalAdvance(text) + 8;
        };
        QVERIFY(roomFor(control<QLineEdit>("networkHost"), QStringLiteral("192.168.100.200")));
        QVERIFY(roomFor(control<QLineEdit>("networkPort"), QStringLiteral("65535")));
        // Misfits are gathered first and reported together, each with the size it has and the size
        // it needs, so one run shows the whole list.
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(u'\n')));
        // An empty string in the list is a visible captioned control without an object name, which
        // no test could look up.
        QVERIFY(!names.contains(QString()));
        QCOMPARE(m_dialog->windowTitle(), portmaptexts::title());
        QCOMPARE(control<QPushButton>("testConnection")->text(), portmaptexts::testConnection());
    }
};

// The program needs a QApplication because the tests build real widgets; QTEST_MAIN makes one when
// QtWidgets is linked, before the first test function runs.
QTEST_MAIN(TestPortMap)
#include "tst_portmap.moc"
