// What a ports/comN entry makes of a port number, and what a port name (COMn) may be: a link, a
// file with its device on its first non-blank line, or the default; an entry that names no device
// is a fault said with the entry's path, never the default device in its place.
#include "portmap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// How an entry is laid before a row reads it. Paths in link targets are relative to ports/.
enum class Lay { None, File, LinkToSelf, LinkLoop, LinkToDevice, Unreadable };

} // namespace

class TestPortEntries : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;

    QString home() const { return m_home->path(); }
    QString ports() const { return QDir(home()).filePath(QStringLiteral("ports")); }

    void lay(int port, Lay how, const QByteArray &bytes)
    {
        QVERIFY(QDir().mkpath(ports()));
        const QString entry = portEntryPath(port, home());
        switch (how) {
        case Lay::None:
            return;
        case Lay::File:
        case Lay::Unreadable: {
            QFile file(entry);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
            file.close();
            if (how == Lay::Unreadable)
                QVERIFY(file.setPermissions(QFileDevice::Permissions()));
            return;
        }
        case Lay::LinkToSelf:
            QVERIFY(QFile::link(entry, entry));
            return;
        case Lay::LinkLoop: {
            // com<N> -> hop -> com<N>, as a link made over another by hand may leave it.
            const QString hop = QDir(ports()).filePath(QStringLiteral("hop"));
            QVERIFY(QFile::link(entry, hop));
            QVERIFY(QFile::link(hop, entry));
            return;
        }
        case Lay::LinkToDevice:
            QVERIFY(QFile::link(QString::fromLocal8Bit(bytes), entry));
            return;
        }
    }

private slots:
    void init() { m_home = std::make_unique<QTemporaryDir>(); }

    void entries_data()
    {
        QTest::addColumn<int>("lay");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("device"); // empty: a fault
        QTest::addColumn<QString>("fault");  // a piece of the fault's words, after the entry's path

        QTest::newRow("no entry") << int(Lay::None) << QByteArray() << "/dev/ttyS2"
                                  << "";
        QTest::newRow("empty file") << int(Lay::File) << QByteArray() << "/dev/ttyS2"
                                    << "";
        QTest::newRow("one line") << int(Lay::File) << QByteArray("/dev/ttyUSB0\n") << "/dev/ttyUSB0"
                                  << "";
        QTest::newRow("no newline, CR LF kept by an editor")
            << int(Lay::File) << QByteArray("  /dev/ttyUSB0\r") << "/dev/ttyUSB0"
            << "";
        QTest::newRow("blank lines before the device")
            << int(Lay::File) << QByteArray("\n\n/dev/ttyUSB0\n") << "/dev/ttyUSB0"
            << "";
        QTest::newRow("blank lines with spaces before an address")
            << int(Lay::File) << QByteArray(" \r\n\t\nmodbus-tcp://gw.local\nignored\n")
            << "modbus-tcp://gw.local"
            << "";
        QTest::newRow("only a newline") << int(Lay::File) << QByteArray("\n") << ""
                                        << " names no device or address: its first lines are blank";
        QTest::newRow("only blank lines") << int(Lay::File) << QByteArray(" \n\r\n\t\n") << ""
                                          << " names no device or address: its first lines are blank";
        QTest::newRow("device past the line bound")
            << int(Lay::File) << QByteArray(12, '\n') + "/dev/ttyUSB0\n"
            << ""
            << " names no device or address: its first lines are blank";
        QTest::newRow("device past the byte bound")
            << int(Lay::File) << QByteArray(5000, ' ') + "\n/dev/ttyUSB0\n"
            << ""
            << " names no device or address: its first lines are blank";
        QTest::newRow("link to a device")
            << int(Lay::LinkToDevice) << QByteArray("/dev/ttyUSB4") << "/dev/ttyUSB4"
            << "";
        QTest::newRow("link to itself") << int(Lay::LinkToSelf) << QByteArray() << ""
                                        << " is a symbolic link loop";
        QTest::newRow("link leading back through another") << int(Lay::LinkLoop) << QByteArray() << ""
                                                           << " is a symbolic link loop";
        if (::geteuid() != 0) // root reads whatever it likes
            QTest::newRow("file that cannot be read")
                << int(Lay::Unreadable) << QByteArray("/dev/ttyUSB0\n") << ""
                << " cannot be read: ";
    }
    void entries()
    {
        QFETCH(int, lay);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, device);
        QFETCH(QString, fault);
        constexpr int Port = 3;
        this->lay(Port, Lay(lay), bytes);
        const QString entry = portEntryPath(Port, home());

        QString said;
        const std::optional<QString> mapped = mappedPortDevice(Port, home(), &said);
        if (device.isEmpty()) {
            QVERIFY2(!mapped, qPrintable(mapped.value_or(QString())));
            QVERIFY2(said.startsWith(entry + fault), qPrintable(said));
            // Shown as the entry itself, never as the default device.
            QCOMPARE(portDevice(Port, home()), entry);
        } else {
            QVERIFY2(mapped, qPrintable(said));
            QCOMPARE(*mapped, device);
            QCOMPARE(portDevice(Port, home()), device);
        }

        // COM3 on the command line or in a configuration reads the same entry.
        QString error;
        const std::optional<QString> named = deviceForPortName(QStringLiteral("com3"), home(), &error);
        QCOMPARE(named.has_value(), !device.isEmpty());
        if (named)
            QCOMPARE(*named, device);
        else
            QCOMPARE(error, QStringLiteral("COM3: ") + said);
    }

    void portNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number"); // 0: refused
        QTest::addColumn<QString>("error");

        const QString range = QStringLiteral(" is out of range; give COM1 to COM16");
        QTest::newRow("COM1") << "COM1" << 1 << "";
        QTest::newRow("com16") << "com16" << 16 << "";
        QTest::newRow("COM07") << "COM07" << 7 << "";
        QTest::newRow("COM0") << "COM0" << 0 << "COM0" + range;
        QTest::newRow("COM00") << "COM00" << 0 << "COM00" + range;
        QTest::newRow("COM17") << "COM17" << 0 << "COM17" + range;
        QTest::newRow("com999") << "com999" << 0 << "COM999" + range;
        QTest::newRow("digits past int")
            << "COM99999999999999999999" << 0 << "COM99999999999999999999" + range;
        QTest::newRow("COM alone") << "COM" << 0 << "'COM' is not a port name such as COM1";
        QTest::newRow("COM-1") << "COM-1" << 0 << "'COM-1' is not a port name such as COM1";
        QTest::newRow("Arabic-Indic digit")
            << QString::fromUtf8("COM\u0663") << 0
            << QString::fromUtf8("'COM\u0663' is not a port name such as COM1");
    }
    void portNames()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QFETCH(QString, error);
        QString said;
        const std::optional<int> parsed = parsePortName(text, &said);
        QCOMPARE(parsed.value_or(0), number);
        QCOMPARE(said, error);
        // Out of range is refused where a port is named, never opened as /dev/ttyS<N-1>.
        const std::optional<QString> device = deviceForPortName(text, home(), &said);
        if (number > 0)
            QCOMPARE(device.value_or(QString()), defaultPortDevice(number));
        else if (looksLikePortName(text))
            QVERIFY2(!device && said == error, qPrintable(device.value_or(said)));
        else
            QCOMPARE(device.value_or(QString()), text); // a device path of that name
    }
};

QTEST_GUILESS_MAIN(TestPortEntries)
#include "tst_portentries.moc"
