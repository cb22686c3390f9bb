// The adapter check's reasoning over facts laid out by hand: file modes, owners and group lists
// (the tests run as root, whom the kernel never refuses), latency timers, what came back after the
// echo probe, the line settings a driver took, and the processes that hold a port.
#include "adapterjudge.h"
#include "crc16.h"

#include <QTest>

#include <cerrno>

using namespace adaptercheck;

// QFETCH and addColumn carry values by meta type, so each enum or struct used as a test column is
// declared here, outside any namespace as the macro requires.
Q_DECLARE_METATYPE(adaptercheck::Access)
Q_DECLARE_METATYPE(adaptercheck::Result)
Q_DECLARE_METATYPE(adaptercheck::LowLatency)
Q_DECLARE_METATYPE(adaptercheck::Holders)
Q_DECLARE_METATYPE(std::optional<adaptercheck::Framing>)

namespace {

// Dialout and Plugdev are group ids, User and Other are user ids. User also stands first in the
// group lists, as the user's own group.
constexpr unsigned Dialout = 20;
constexpr unsigned Plugdev = 46;
constexpr unsigned User = 1000;
constexpr unsigned Other = 1001;

// Facts for a character device that exists, with path and device the same; tests that need a
// missing device or another name overwrite those fields afterwards. Only uid 0 and gid 20 get real
// names, so 0:20 reads root:dialout, while gid 0 becomes "group0".
DeviceFacts device(unsigned mode, unsigned uid, unsigned gid)
{
    DeviceFacts facts;
    facts.path = facts.device = QStringLiteral("/dev/ttyUSB0");
    facts.exists = facts.characterDevice = true;
    facts.mode = mode;
    facts.uid = uid;
    facts.gid = gid;
    facts.ownerName = uid == 0 ? QStringLiteral("root") : QStringLiteral("owner%1").arg(uid);
    facts.groupName = gid == Dialout ? QStringLiteral("dialout") : QStringLiteral("group%1").arg(gid);
    return facts;
}

// session holds the groups the login runs with and database the groups the account has on record.
// The two differ for someone added to a group since logging in.
UserFacts user(unsigned uid, const QList<unsigned> &session, const QList<unsigned> &database)
{
    return {uid, QStringLiteral("tech%1").arg(uid), session, database};
}

// The one rate fills both speed fields, so no row has them differ. The defaults describe 8N1
// without flow control, and a row spells out only what departs from that.
Framing framing(int baud, int dataBits = 8, char parity = 'N', int stopBits = 1, bool hardware = false,
                bool software = false)
{
    return {baud, baud, dataBits, parity, stopBits, hardware, software};
}

// Either flag makes a holder harmless in the rows below: ownsPair for the process that made the
// pseudo-terminal pair, thisProcess for the program doing the check. With both false the holder is
// a failure.
Holder holder(qint64 pid, const char *command, bool ownsPair = false, bool thisProcess = false)
{
    return {pid, QLatin1String(command), ownsPair, thisProcess};
}

} // namespace

// Qt Test runs each slot once for every row of the function with the same name plus _data.
// echoProbeIsNobodysAddress has no rows and runs once.
class TestAdapterJudge : public QObject
{
    Q_OBJECT

private slots:
    // The rows follow the order in which Unix picks permission bits: root first, then owner, group
    // and others. The first class that fits decides alone, even when a later one would allow more.
    void permission_data()
    {
        QTest::addColumn<unsigned>("mode");
        QTest::addColumn<unsigned>("owner");
        QTest::addColumn<unsigned>("group");
        QTest::addColumn<unsigned>("uid");
        QTest::addColumn<QList<unsigned>>("session");
        QTest::addColumn<QList<unsigned>>("database");
        QTest::addColumn<Access>("access");

        // Both lists start with the user's own group; only member holds group 20. Most rows pass
        // the same list as session and database, and the rows about joining later add 20 to the
        // database alone.
        const QList<unsigned> member{User, Dialout};
        const QList<unsigned> outsider{User, Plugdev};
        QTest::newRow("crw-rw---- root:dialout, user in dialout")
            << 0660u << 0u << Dialout << User << member << member << Access::Group;
        QTest::newRow("crw-rw---- root:dialout, user not in dialout")
            << 0660u << 0u << Dialout << User << outsider << outsider << Access::NotInGroup;
        // The session is {1000, 46} and the database {1000, 46, 20}. The group's bits would allow
        // access, so the only thing lacking is a fresh login.
        QTest::newRow("crw-rw---- root:dialout, joined dialout after logging in")
            << 0660u << 0u << Dialout << User << outsider << (outsider + QList<unsigned>{Dialout})
            << Access::NotLoggedInAgain;
        // Group digit 4 is read without write, and the port needs both, so membership does not
        // help.
        QTest::newRow("crw-r----- root:dialout, user in dialout")
            << 0640u << 0u << Dialout << User << member << member << Access::GroupLacks;
        // Joined as in the row two above, but here the group itself may not write. Expecting
        // NotLoggedInAgain would send the user through a new login for nothing.
        QTest::newRow("crw-r----- root:dialout, joined after logging in")
            << 0640u << 0u << Dialout << User << outsider << (outsider + QList<unsigned>{Dialout})
            << Access::NoGroupAccess;
        QTest::newRow("crw-r----- root:dialout, user not in dialout")
            << 0640u << 0u << Dialout << User << outsider << outsider << Access::NoGroupAccess;
        QTest::newRow("crw------- root:root, user not in root")
            << 0600u << 0u << 0u << User << outsider << outsider << Access::NoGroupAccess;
        QTest::newRow("crw------- user:dialout, user owns it")
            << 0600u << User << Dialout << User << outsider << outsider << Access::Owner;
        // Owner digit 4 lacks write, and the owner is never passed on to the group's digit 6,
        // although he is in dialout too.
        QTest::newRow("cr--rw---- user:dialout, owner in dialout: the owner's bits decide")
            << 0460u << User << Dialout << User << member << member << Access::OwnerLacks;
        QTest::newRow("crw-rw-rw- root:dialout, anyone")
            << 0666u << 0u << Dialout << User << outsider << outsider << Access::Others;
        // A member of dialout meets group digit 0 and stops there; the 6 for others applies only
        // to people outside the group.
        QTest::newRow("crw----rw- root:dialout, in dialout: the group's bits decide")
            << 0606u << 0u << Dialout << User << member << member << Access::GroupLacks;
        QTest::newRow("crw-rw---- other:dialout, another user owns it, user in dialout")
            << 0660u << Other << Dialout << User << member << member << Access::Group;
        QTest::newRow("crw------- root:dialout, root")
            << 0600u << 0u << Dialout << 0u << QList<unsigned>{0} << QList<unsigned>{0} << Access::Root;
        // Even mode 0000 does not stop root, so uid 0 has to be looked at before any of the bits.
        QTest::newRow("c--------- root:root, root")
            << 0000u << 0u << 0u << 0u << QList<unsigned>{0} << QList<unsigned>{0} << Access::Root;
    }

    void permission()
    {
        QFETCH(unsigned, mode);
        QFETCH(unsigned, owner);
        QFETCH(unsigned, group);
        QFETCH(unsigned, uid);
        QFETCH(QList<unsigned>, session);
        QFETCH(QList<unsigned>, database);
        QFETCH(Access, access);

        const DeviceFacts port = device(mode, owner, group);
        const UserFacts who = user(uid, session, database);
        QCOMPARE(accessOf(port, who), access);

        // What an open would meet: refused exactly when the modes do not allow it.
        const Check opened = permissionCheck(port, who, allowed(access) ? 0 : EACCES);
        // No open was tried here, so the verdict rests on the modes alone. It has to agree with
        // the one reached from the open's error, which the loop checks on both.
        const Check judged = permissionCheck(port, who, std::nullopt);
        for (const Check &check : {opened, judged}) {
            QCOMPARE(check.id, QStringLiteral("permission"));
            QCOMPARE(check.result, allowed(access) ? Result::Pass : Result::Fail);
            // Advice comes with a failure and only with a failure.
            QCOMPARE(check.fix.isEmpty(), allowed(access));
        }
        // For the standard row this is "usermod -aG dialout tech1000": the group comes from the
        // device and the name from the user.
        if (access == Access::NotInGroup)
            QVERIFY2(opened.fix.contains(QStringLiteral("usermod -aG %1 %2").arg(port.groupName, who.name)),
                     qPrintable(opened.fix));
        // newgrp starts a shell that already has the new group, so the user can go on without
        // logging out.
        if (access == Access::NotLoggedInAgain)
            QVERIFY2(opened.fix.contains(QStringLiteral("newgrp %1").arg(port.groupName)),
                     qPrintable(opened.fix));
        // In both cases the group's own bits are short of read and write, so the device's mode has
        // to change, whoever is a member.
        if (access == Access::GroupLacks || access == Access::NoGroupAccess)
            QVERIFY2(opened.fix.contains(QStringLiteral("chmod g+rw %1").arg(port.device)),
                     qPrintable(opened.fix));
        // Joining a group that may not read and write the device would not help.
        if (access == Access::NoGroupAccess)
            QVERIFY2(!opened.fix.contains(QStringLiteral("usermod")), qPrintable(opened.fix));
    }

    // The modes allow access in all these rows, so the open's error alone decides. The fix column
    // says whether advice is expected: EIO fails without any, since neither rights nor another
    // program explain it.
    void refusedOpen_data()
    {
        QTest::addColumn<int>("openError");
        QTest::addColumn<Result>("result");
        QTest::addColumn<bool>("fix");

        QTest::newRow("opened") << 0 << Result::Pass << false;
        QTest::newRow("EACCES although the modes allow it (an ACL)") << EACCES << Result::Fail << true;
        QTest::newRow("EBUSY: opened exclusively elsewhere") << EBUSY << Result::Fail << true;
        QTest::newRow("EIO") << EIO << Result::Fail << false;
    }

    void refusedOpen()
    {
        QFETCH(int, openError);
        QFETCH(Result, result);
        QFETCH(bool, fix);
        const QList<unsigned> member{User, Dialout};
        // Mode 0660 with the user in dialout gives Access::Group, which passes unless the open
        // reports an error.
        const Check check = permissionCheck(device(0660, 0, Dialout), user(User, member, member), openError);
        QCOMPARE(check.result, result);
        QCOMPARE(!check.fix.isEmpty(), fix);
    }

    // before and after are the timer's readings around the request for low latency, and asked is
    // how that request went. A reading of -1 stands for no value.
    void latency_data()
    {
        QTest::addColumn<int>("before"); // -1: no latency_timer
        QTest::addColumn<LowLatency>("asked");
        QTest::addColumn<int>("after");
        QTest::addColumn<Result>("result");

        // Taken from the bound, so the last row stays one millisecond above it when GoodLatencyMs
        // changes.
        const int slow = GoodLatencyMs + 1;
        QTest::newRow("no latency_timer (a pseudo-terminal)")
            << -1 << LowLatency::NotAsked << -1 << Result::Info;
        QTest::newRow("1 ms from the start") << 1 << LowLatency::Granted << 1 << Result::Pass;
        QTest::newRow("at the bound")
            << GoodLatencyMs << LowLatency::Refused << GoodLatencyMs << Result::Pass;
        // The port is fast now, yet this is not a Pass: the timer was slow at the start, and the
        // test still wants the udev rule file named in the fix.
        QTest::newRow("16 ms, low latency brought it to 1") << 16 << LowLatency::Granted << 1 << Result::Info;
        QTest::newRow("16 ms, low latency refused") << 16 << LowLatency::Refused << 16 << Result::Fail;
        // A granted request proves nothing by itself; the second reading, still 16, makes this a
        // failure.
        QTest::newRow("16 ms, granted but unchanged") << 16 << LowLatency::Granted << 16 << Result::Fail;
        // With no request made there is no second reading, so the failure has to come from the
        // first value alone.
        QTest::newRow("16 ms, not asked (the window has the port)")
            << 16 << LowLatency::NotAsked << -1 << Result::Fail;
        QTest::newRow("just above the bound, refused") << slow << LowLatency::Refused << slow << Result::Fail;
    }

    void latency()
    {
        QFETCH(int, before);
        QFETCH(LowLatency, asked);
        QFETCH(int, after);
        QFETCH(Result, result);

        const DeviceFacts port = device(0660, 0, Dialout);
        // Turns the table's -1 into an empty optional, the form in which latencyCheck receives a
        // missing timer.
        const auto value = [](int ms) { return ms < 0 ? std::nullopt : std::optional<int>(ms); };
        const Check check = latencyCheck(port, value(before), asked, value(after));
        QCOMPARE(check.id, QStringLiteral("latency"));
        QCOMPARE(check.result, result);
        // A timer that stays slow is set by hand now, and for good by the package's rule.
        if (result == Result::Fail) {
            QVERIFY2(
                check.fix.contains(QStringLiteral("echo 1 | sudo tee %1").arg(latencyTimerPath(port.device))),
                qPrintable(check.fix));
            // The detail names the value now in force: the second reading where there is one,
            // otherwise the first, as in the row that was not asked.
            QVERIFY(check.detail.contains(QString::number(after < 0 ? before : after)));
        }
        // This takes in the row that went from 16 to 1 as well as the failures. A pseudo-terminal
        // is left out because it has no timer for a rule to set.
        if (result != Result::Pass && before >= 0)
            QVERIFY2(check.fix.contains(QLatin1String(UdevRuleFile)), qPrintable(check.fix));
        if (result == Result::Pass)
            QVERIFY(check.fix.isEmpty());
    }

    // Checks the frame that the echo rows build on: its address, its function code and its
    // checksum.
    void echoProbeIsNobodysAddress()
    {
        const QByteArray probe = echoProbe();
        QCOMPARE(quint8(probe.at(0)), EchoProbeAddress);
        // A Modbus CRC run over a frame together with its own CRC, low byte first, comes to zero,
        // so this shows the probe ends in a valid checksum.
        QCOMPARE(crc16Value(probe), quint16(0));
        // Reserved by Modbus, and neither the sensors' any-address read nor a catch-all address.
        QVERIFY(EchoProbeAddress >= 248);
        // Together with the line above this leaves 248, 249, 251, 252 and 253.
        QVERIFY(EchoProbeAddress != 250 && EchoProbeAddress < 254);
        // 0x03 is the Modbus function for reading holding registers.
        QCOMPARE(quint8(probe.at(1)), quint8(0x03));
    }

    // back is what arrived after the probe was sent, and removeEcho says whether the program is
    // set to strip echoes.
    void echo_data()
    {
        QTest::addColumn<QByteArray>("back");
        QTest::addColumn<bool>("removeEcho");
        QTest::addColumn<Result>("result");

        const QByteArray probe = echoProbe();
        // A well-formed reply from the probed address: function 03, a count of two, the data AB
        // CD, then the CRC with its low byte first. It shares the probe's first two bytes, so the
        // check must not take that much likeness for an echo.
        QByteArray answer = QByteArray::fromHex("0302ABCD");
        answer.prepend(char(EchoProbeAddress));
        const quint16 crc = crc16Value(answer);
        answer.append(char(crc & 0xFF)).append(char(crc >> 8));

        QTest::newRow("nothing came back") << QByteArray() << false << Result::Pass;
        // The probe's bytes go into the row's name, so a failing run shows in its log what was
        // sent.
        QTest::newRow(qPrintable(probe.toHex(' ') + " echoed")) << probe << false << Result::Fail;
        // The same bytes as the row above, but with removal on an echo does no harm.
        QTest::newRow(qPrintable(probe.toHex(' ') + " echoed, removal on")) << probe << true << Result::Pass;
        // Four of the probe's bytes in order already count as an echo cut short; the single byte
        // further down could be noise and only gives Info.
        QTest::newRow(qPrintable(probe.left(4).toHex(' ') + " the echo's beginning"))
            << probe.left(4) << false << Result::Fail;
        // Bytes after a full echo do not hide it, so the comparison cannot ask for equal lengths.
        QTest::newRow(qPrintable(probe.toHex(' ') + " 00 echo and a stray byte"))
            << probe + '\0' << false << Result::Fail;
        QTest::newRow(qPrintable(probe.left(1).toHex(' ') + " one byte alone"))
            << probe.left(1) << false << Result::Info;
        QTest::newRow(qPrintable(answer.toHex(' ') + " an answer, not an echo"))
            << answer << false << Result::Info;
    }

    void echo()
    {
        QFETCH(QByteArray, back);
        QFETCH(bool, removeEcho);
        QFETCH(Result, result);
        const Check check = echoCheck(back, removeEcho);
        QCOMPARE(check.id, QStringLiteral("echo"));
        QCOMPARE(check.result, result);
        // Info carries no fix here, unlike in the latency check, where it does for a timer that
        // was slow at first.
        QCOMPARE(check.fix.isEmpty(), result != Result::Fail);
        // The detail shows what arrived as upper-case hex with spaces, such as "03 02 AB CD". A
        // Pass is let off, since an echo that is being removed need not be quoted.
        if (!back.isEmpty())
            QVERIFY2(check.detail.contains(QString::fromLatin1(back.toHex(' ').toUpper())) ||
                         result == Result::Pass,
                     qPrintable(check.detail));
    }

    // Only the rate is asked for. Eight data bits, no parity, one stop bit and no flow control are
    // taken for granted, and each row that departs from them fails even at the right rate.
    void framingTaken_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<std::optional<Framing>>("taken");
        QTest::addColumn<Result>("result");

        QTest::newRow("9600 8N1") << 9600 << std::optional(framing(9600)) << Result::Pass;
        // Rates are compared as plain numbers, so one without a termios constant passes like any
        // other.
        QTest::newRow("14400 8N1, a rate without a B constant")
            << 14400 << std::optional(framing(14400)) << Result::Pass;
        QTest::newRow("19200 asked, 9600 taken") << 19200 << std::optional(framing(9600)) << Result::Fail;
        QTest::newRow("9600 7E1") << 9600 << std::optional(framing(9600, 7, 'E')) << Result::Fail;
        QTest::newRow("9600 8N2") << 9600 << std::optional(framing(9600, 8, 'N', 2)) << Result::Fail;
        QTest::newRow("9600 8N1 RTS/CTS")
            << 9600 << std::optional(framing(9600, 8, 'N', 1, true)) << Result::Fail;
        QTest::newRow("9600 8N1 XON/XOFF")
            << 9600 << std::optional(framing(9600, 8, 'N', 1, false, true)) << Result::Fail;
        // An empty optional means the settings could not be read back. That counts as a failure,
        // because nothing shows the driver took them.
        QTest::newRow("settings unreadable") << 9600 << std::optional<Framing>() << Result::Fail;
    }

    void framingTaken()
    {
        QFETCH(int, asked);
        QFETCH(std::optional<Framing>, taken);
        QFETCH(Result, result);
        const Check check = framingCheck(asked, taken);
        QCOMPARE(check.id, QStringLiteral("framing"));
        QCOMPARE(check.result, result);
        // Unreadable settings have no rate to report, so that row is held to its result only.
        if (taken)
            QVERIFY2(check.detail.contains(QString::number(taken->outputBaud)), qPrintable(check.detail));
        // A failure names both sides: with 19200 asked and 9600 taken, both numbers must appear.
        if (taken && result == Result::Fail)
            QVERIFY2(check.detail.contains(QString::number(asked)), qPrintable(check.detail));
    }

    // The second member of Holders is true when the processes could all be looked into, and false
    // when some belonged to others and stayed unreadable.
    void holders_data()
    {
        QTest::addColumn<Holders>("holders");
        QTest::addColumn<Result>("result");
        QTest::addColumn<QStringList>("named");   // in the detail
        QTest::addColumn<QStringList>("fixSays"); // in the fix

        QTest::newRow("nobody") << Holders{} << Result::Pass << QStringList{} << QStringList{};
        // A harmless holder is still named in the detail, by command and process id.
        QTest::newRow("socat holding its own pair")
            << Holders{{holder(501, "socat", true)}, true} << Result::Pass << QStringList{"socat", "501"}
            << QStringList{};
        QTest::newRow("this program") << Holders{{holder(77, "kt-sensor-tool", false, true)}, true}
                                      << Result::Pass << QStringList{} << QStringList{};
        // Two remedies are wanted: stopping the service, and the udev property that makes
        // ModemManager leave this device alone.
        QTest::newRow("ModemManager")
            << Holders{{holder(812, "ModemManager")}, true} << Result::Fail
            << QStringList{"ModemManager", "812"}
            << QStringList{"systemctl disable --now ModemManager", "ID_MM_DEVICE_IGNORE"};
        QTest::newRow("brltty") << Holders{{holder(933, "brltty")}, true} << Result::Fail
                                << QStringList{"brltty", "933"} << QStringList{"apt remove brltty"};
        // One harmless holder does not excuse another. An unknown command gets the general advice,
        // kill with its own process id, so 4242 must appear and not socat's 501.
        QTest::newRow("a sleeping process beside socat")
            << Holders{{holder(501, "socat", true), holder(4242, "sleep")}, true} << Result::Fail
            << QStringList{"sleep", "4242"} << QStringList{"kill 4242"};
        // Nothing was found, so this passes, but a holder could be among the unreadable processes.
        // The detail therefore has to mention sudo, which would let the check see them.
        QTest::newRow("nobody seen, others' processes unreadable")
            << Holders{{}, false} << Result::Pass << QStringList{"sudo"} << QStringList{};
    }

    void holders()
    {
        QFETCH(Holders, holders);
        QFETCH(Result, result);
        QFETCH(QStringList, named);
        QFETCH(QStringList, fixSays);
        const Check check = holderCheck(device(0660, 0, Dialout), holders);
        QCOMPARE(check.id, QStringLiteral("holders"));
        QCOMPARE(check.result, result);
        for (const QString &name : named)
            QVERIFY2(check.detail.contains(name), qPrintable(check.detail));
        for (const QString &words : fixSays)
            QVERIFY2(check.fix.contains(words), qPrintable(check.fix));
        // A Pass must have an empty fix, even when its detail names a holder or mentions sudo.
        QCOMPARE(check.fix.isEmpty(), result == Result::Pass);
    }

    // path is the name the user gave, and byId lists the lasting names known for the same device.
    void stableName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("byId");
        QTest::addColumn<Result>("result");

        // udev builds by-id names from the adapter's maker, model and serial number, so they
        // survive replugging, while ttyUSB numbers go by the order of arrival.
        const QString byId = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1XYZ-if00-port0");
        QTest::newRow("by-id name") << byId << QStringList{byId} << Result::Pass;
        QTest::newRow("the package's kt-sensor name")
            << QStringLiteral("/dev/kt-sensor-A10K1XYZ") << QStringList{byId} << Result::Pass;
        QTest::newRow("ttyUSB0 with a by-id name")
            << QStringLiteral("/dev/ttyUSB0") << QStringList{byId} << Result::Info;
        // With no lasting name to offer this is still only Info, and the test asks for no fix.
        QTest::newRow("a pseudo-terminal") << QStringLiteral("/dev/pts/3") << QStringList{} << Result::Info;
    }

    void stableName()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, byId);
        QFETCH(Result, result);
        DeviceFacts port = device(0660, 0, Dialout);
        // Only the path changes; device stays /dev/ttyUSB0, as when a link leads to the real node.
        port.path = path;
        const Check check = stableNameCheck(port, byId);
        QCOMPARE(check.result, result);
        // A name that may change is answered with the one that does not.
        if (result == Result::Info && !byId.isEmpty())
            QVERIFY2(check.fix.contains(byId.first()), qPrintable(check.fix));
    }

    // A plain file at the path has to fail like a missing one, so existence alone is not enough.
    void deviceThere_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("characterDevice");
        QTest::addColumn<Result>("result");
        QTest::newRow("a serial device") << true << true << Result::Pass;
        QTest::newRow("missing") << false << false << Result::Fail;
        QTest::newRow("a plain file") << true << false << Result::Fail;
    }

    void deviceThere()
    {
        QFETCH(bool, exists);
        QFETCH(bool, characterDevice);
        QFETCH(Result, result);
        // Starts from a good device and overrides the two flags, so nothing else can cause a
        // failure.
        DeviceFacts port = device(0660, 0, Dialout);
        port.exists = exists;
        port.characterDevice = characterDevice;
        const Check check = deviceCheck(port);
        QCOMPARE(check.result, result);
        QVERIFY(check.detail.contains(port.path));
        // The overall verdict has to follow its single check, false when that one failed.
        QCOMPARE(allPassed({check}), result != Result::Fail);
    }
};

// Runs under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAdapterJudge)
#include "tst_adapterjudge.moc"
