/*
 * Turns the facts read about a port into Check records: a result, an explanation in the language
 * in force, and commands that would repair what failed. The functions open and send nothing; the
 * outcome of an open, the bytes heard after the probe and the timer's readings come in as
 * arguments, so any combination can be tried without a device. accessOf and rivals do the
 * reasoning that permissionCheck and holderCheck put into words, and rivals also tells runChecks
 * whether the probe may be sent. A check's id ties its record to its title in checkTitle.
 */
#include "adapterjudge.h"

#include "hextext.h"
#include "requestframe.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <cstring>

namespace adaptercheck {
namespace {

// A text marked with QT_TRANSLATE_NOOP in a table, in the language in force.
QString translated(const char *text)
{
    // The context must be the one the tables' QT_TRANSLATE_NOOP marks name, or the lookup finds
    // nothing and the source text comes back.
    return QCoreApplication::translate("AdapterCheck", text);
}

// The title is looked up here, so title, detail and fix are all in the language in force when the
// check was made and do not follow a later change.
Check make(const QString &id, Result result, const QString &detail, const QString &fix = QString())
{
    return {id, checkTitle(id), result, detail, fix};
}

// "crw-rw---- root:dialout", as ls shows a device.
QString modeText(const DeviceFacts &device)
{
    QString bits = QStringLiteral("c");
    // Shifts 6, 3 and 0 take the owner's, the group's and the others' three bits in turn: mode
    // 0660 gives rw-, rw- and ---.
    for (int shift = 6; shift >= 0; shift -= 3) {
        bits += (device.mode >> shift) & 4 ? u'r' : u'-';
        bits += (device.mode >> shift) & 2 ? u'w' : u'-';
        bits += (device.mode >> shift) & 1 ? u'x' : u'-';
    }
    return QStringLiteral("%1 %2:%3").arg(bits, device.ownerName, device.groupName);
}

// Asks for both bits, since the port is opened for reading and writing. With mode 0640 and shift 3
// the group has 4, and 4 & 6 is 4, not 6, so the answer is no.
bool readWrite(unsigned mode, int shift)
{
    return ((mode >> shift) & 6) == 6;
}

QString accessText(Access access, const DeviceFacts &device, const UserFacts &user)
{
    switch (access) {
    case Access::Root:
        return QCoreApplication::translate("AdapterCheck", "以 root 身份运行");
    case Access::Owner:
        return QCoreApplication::translate("AdapterCheck", "%1 是设备的所有者").arg(user.name);
    case Access::Group:
        return QCoreApplication::translate("AdapterCheck", "%1 在 %2 组中").arg(user.name, device.groupName);
    default:
        return QCoreApplication::translate("AdapterCheck", "设备对所有用户可读写");
    }
}

// Both callers come here only after allowed() said no, so the cases cover the refusals of
// accessOf, each with a different cure: changing the mode, changing the group, logging in again or
// joining the group.
Check refusedByModes(Access access, const DeviceFacts &device, const UserFacts &user)
{
    const QString id = QStringLiteral("permission");
    const QString modes = modeText(device);
    switch (access) {
    case Access::OwnerLacks:
        return make(id, Result::Fail,
                    QCoreApplication::translate("AdapterCheck", "%1 是 %2 的所有者，但没有读写权限（%3）")
                        .arg(user.name, device.device, modes),
                    QStringLiteral("sudo chmod u+rw %1").arg(device.device));
    case Access::GroupLacks:
        return make(id, Result::Fail,
                    QCoreApplication::translate("AdapterCheck", "%1 组没有 %2 的读写权限（%3）")
                        .arg(device.groupName, device.device, modes),
                    QCoreApplication::translate("AdapterCheck",
                                                "sudo chmod g+rw %1；用 udev 规则 MODE=\"0660\" 使其持久")
                        .arg(device.device));
    case Access::NoGroupAccess:
        return make(id, Result::Fail,
                    QCoreApplication::translate("AdapterCheck", "只有所有者 %1 可以读写 %2（%3）")
                        .arg(device.ownerName, device.device, modes),
                    QCoreApplication::translate(
                        "AdapterCheck",
                        "sudo chgrp dialout %1 && sudo chmod g+rw %1，并加入 dialout 组；用 udev "
                        "规则 GROUP=\"dialout\", MODE=\"0660\" 使其持久")
                        .arg(device.device));
    case Access::NotLoggedInAgain:
        return make(id, Result::Fail,
                    QCoreApplication::translate("AdapterCheck", "%1 已加入 %2 组，但本次登录早于加入（%3）")
                        .arg(user.name, device.groupName, modes),
                    QCoreApplication::translate("AdapterCheck", "注销并重新登录（或在终端中运行 newgrp %1）")
                        .arg(device.groupName));
    // NotInGroup ends up here: the group may read and write, but neither the session nor the
    // database has the user in it.
    default:
        return make(id, Result::Fail,
                    QCoreApplication::translate("AdapterCheck", "%1 不在 %2 组中，只有该组可以读写 %3（%4）")
                        .arg(user.name, device.groupName, device.device, modes),
                    QCoreApplication::translate("AdapterCheck", "sudo usermod -aG %1 %2，然后注销并重新登录")
                        .arg(device.groupName, user.name));
    }
}

struct KnownHolder
{
    const char *command;
    const char *fix; // %1: the udev rule file
};

// The two programs that take a USB serial adapter on their own as soon as it is plugged in.
constexpr std::array<KnownHolder, 2> KnownHolders{{
    {"ModemManager",
     QT_TRANSLATE_NOOP("AdapterCheck",
                       "ModemManager 会探测新插入的串口：sudo systemctl disable --now ModemManager；"
                       "或保留它，用 udev 规则 ENV{ID_MM_DEVICE_IGNORE}=\"1\" 让它忽略此适配器（见 %1）")},
    {"brltty", QT_TRANSLATE_NOOP("AdapterCheck",
                                 "brltty 会占用 USB 串口适配器（当作盲文显示器）：sudo apt remove brltty")},
}};

// An exact comparison works for the known programs: the kernel cuts a command name to 15
// characters, and the longer of the two, ModemManager, has 12. Such a program gets its own advice
// instead of a kill.
QString holderFix(const Holder &holder)
{
    for (const KnownHolder &known : KnownHolders)
        if (holder.command == QLatin1String(known.command)) {
            const QString fix = translated(known.fix);
            // Only one of the known texts has a place for the rule file, and QString::arg prints a
            // warning when the text has no marker to replace.
            return fix.contains(QLatin1String("%1")) ? fix.arg(QLatin1String(UdevRuleFile)) : fix;
        }
    return QCoreApplication::translate("AdapterCheck", "关闭 %1（进程 %2），或：kill %2")
        .arg(holder.command)
        .arg(holder.pid);
}

QString holderName(const Holder &holder)
{
    return QCoreApplication::translate("AdapterCheck", "%1（进程 %2）").arg(holder.command).arg(holder.pid);
}

QString flowText(const Framing &framing)
{
    // With both kinds of flow control set, only the hardware one is named; framingCheck rejects
    // either.
    if (framing.hardwareFlow)
        return QCoreApplication::translate("AdapterCheck", "硬件流控");
    if (framing.softwareFlow)
        return QCoreApplication::translate("AdapterCheck", "软件流控");
    return QCoreApplication::translate("AdapterCheck", "无流控");
}

QString framingText(const Framing &framing)
{
    // An input rate of 0 means, in termios, the same as the output rate, so it is not shown as a
    // difference. Output 9600 with input 0 reads 9600; output 9600 with input 4800 reads
    // 9600/4800.
    const QString rate = framing.inputBaud == framing.outputBaud || framing.inputBaud == 0
                             ? QString::number(framing.outputBaud)
                             : QStringLiteral("%1/%2").arg(framing.outputBaud).arg(framing.inputBaud);
    return QCoreApplication::translate("AdapterCheck", "%1 波特，%2%3%4，%5")
        .arg(rate)
        .arg(framing.dataBits)
        .arg(QLatin1Char(framing.parity))
        .arg(framing.stopBits)
        .arg(flowText(framing));
}

} // namespace

// Only Fail counts against the port. Info, which includes checks that were not run, does not, and
// an empty list passes.
bool allPassed(const QList<Check> &checks)
{
    for (const Check &check : checks)
        if (check.result == Result::Fail)
            return false;
    return true;
}

// Fixed words that are not translated, so they stay the same in every interface language.
QString resultWord(Result result)
{
    switch (result) {
    case Result::Pass:
        return QStringLiteral("pass");
    case Result::Fail:
        return QStringLiteral("fail");
    case Result::Info:
        break;
    }
    return QStringLiteral("info");
}

// Used both for what runChecks sends and for what echoCheck compares with. The two must be built
// from the same bytes, or a true echo would not be recognised.
QByteArray echoProbe()
{
    return buildRequestFrame({EchoProbeAddress, 0x03, 0x00, 0x00, 0x00, 0x01});
}

// Matches the ids passed to make and notRun. An id the table lacks is returned as its own title,
// so a new check needs a row here to get a readable one.
QString checkTitle(const QString &id)
{
    struct Title
    {
        const char *id;
        const char *title;
    };
    static constexpr std::array<Title, 7> Titles{{
        {"device", QT_TRANSLATE_NOOP("AdapterCheck", "设备")},
        {"stable-name", QT_TRANSLATE_NOOP("AdapterCheck", "稳定名称")},
        {"permission", QT_TRANSLATE_NOOP("AdapterCheck", "读写权限")},
        {"holders", QT_TRANSLATE_NOOP("AdapterCheck", "占用")},
        {"latency", QT_TRANSLATE_NOOP("AdapterCheck", "延迟计时器")},
        {"echo", QT_TRANSLATE_NOOP("AdapterCheck", "回显")},
        {"framing", QT_TRANSLATE_NOOP("AdapterCheck", "速率与帧格式")},
    }};
    for (const Title &title : Titles)
        if (id == QLatin1String(title.id))
            return translated(title.title);
    return id;
}

// Info rather than Fail, so that a check skipped for a good reason does not make allPassed false.
Check notRun(const QString &id, const QString &reason)
{
    return make(id, Result::Info, reason);
}

// A Fail here makes runChecks report the other checks as not run, so it covers both a path that
// leads nowhere and one that leads to something other than a character device, such as a plain
// file.
Check deviceCheck(const DeviceFacts &device)
{
    const QString id = QStringLiteral("device");
    if (!device.exists)
        return make(id, Result::Fail,
                    QCoreApplication::translate("AdapterCheck", "找不到 %1").arg(device.path),
                    QCoreApplication::translate("AdapterCheck",
                                                "插上适配器；ls -l /dev/serial/by-id/ 列出已插上的适配器"));
    if (!device.characterDevice)
        return make(id, Result::Fail,
                    QCoreApplication::translate("AdapterCheck", "%1 不是串口设备").arg(device.path),
                    QCoreApplication::translate("AdapterCheck",
                                                "选择一个串口设备，例如 /dev/serial/by-id/ 下的名称"));
    // The two differ when the given path went through a link; the detail then names both, since
    // the later checks speak of the resolved one.
    if (device.device != device.path)
        return make(id, Result::Pass,
                    QCoreApplication::translate("AdapterCheck", "%1 存在（指向 %2）")
                        .arg(device.path, device.device));
    return make(id, Result::Pass, QCoreApplication::translate("AdapterCheck", "%1 存在").arg(device.path));
}

// Judges the path as given, not the resolved device: /dev/serial/by-id/ names lead to a ttyUSBn
// node, and looking at that node would lose the very name in question. An unstable name is Info,
// because the port works until the next replugging.
Check stableNameCheck(const DeviceFacts &device, const QStringList &byId)
{
    const QString id = QStringLiteral("stable-name");
    // Names udev makes from what the adapter is, not from the order it was found in.
    const bool stable = device.path.startsWith(QLatin1String("/dev/serial/")) ||
                        device.path.startsWith(QLatin1String("/dev/kt-sensor-"));
    if (stable)
        return make(id, Result::Pass,
                    QCoreApplication::translate("AdapterCheck", "%1 是稳定名称，换插口或重启后不变")
                        .arg(device.path));
    if (byId.isEmpty())
        return make(
            id, Result::Info,
            QCoreApplication::translate(
                "AdapterCheck", "没有 /dev/serial/by-id/ 名称（不是 USB 适配器，例如内置串口或伪终端）"));
    return make(
        id, Result::Info,
        QCoreApplication::translate("AdapterCheck",
                                    "%1 在下次重启或重新插拔后可能指向另一个适配器；稳定名称：%2")
            .arg(device.path, byId.first()),
        QCoreApplication::translate(
            "AdapterCheck",
            "改用 %1：kt-sensor --port %1，或在窗口中映射：ln -sf %1 ~/.config/kt-sensor-tool/ports/com1")
            .arg(byId.first()));
}

Access accessOf(const DeviceFacts &device, const UserFacts &user)
{
    // The kernel's order: the owner's bits for the owner, else the group's for a member, else the
    // others' bits; a class that matches decides, even when a later one would allow more.
    if (user.uid == 0)
        return Access::Root;
    // Being the owner ends the search: with mode 0060 the owner gets OwnerLacks, even when also a
    // member of the device's group.
    if (user.uid == device.uid)
        return readWrite(device.mode, 6) ? Access::Owner : Access::OwnerLacks;
    // Uses the groups the session runs with, as the kernel does, not those the database lists.
    if (user.processGroups.contains(device.gid))
        return readWrite(device.mode, 3) ? Access::Group : Access::GroupLacks;
    if (readWrite(device.mode, 0))
        return Access::Others;
    // From here on the user is neither owner nor member and the others' bits do not help. Mode
    // 0600 stops here, because joining the group would gain nothing.
    if (!readWrite(device.mode, 3))
        return Access::NoGroupAccess;
    // For mode 0660 and group dialout: a user whom the database already lists in dialout only has
    // to log in again, another one has to be added first.
    return user.databaseGroups.contains(device.gid) ? Access::NotLoggedInAgain : Access::NotInGroup;
}

// Must list the granting values of accessOf; one left out would make permissionCheck report a
// refusal.
bool allowed(Access access)
{
    return access == Access::Root || access == Access::Owner || access == Access::Group ||
           access == Access::Others;
}

// openError is the errno of a real attempt to open the device, 0 when it worked, or empty when no
// attempt was made because this program already has the port open. A real attempt decides the
// result; the permission bits decide it only when there was none.
Check permissionCheck(const DeviceFacts &device, const UserFacts &user, std::optional<int> openError)
{
    const QString id = QStringLiteral("permission");
    const Access access = accessOf(device, user);
    if (!openError) {
        if (allowed(access))
            return make(id, Result::Pass,
                        QCoreApplication::translate("AdapterCheck", "%1 的权限允许读写：%2")
                            .arg(device.device, accessText(access, device, user)));
        return refusedByModes(access, device, user);
    }
    const int error = *openError;
    if (error == 0)
        return make(id, Result::Pass,
                    QCoreApplication::translate("AdapterCheck", "已以读写方式打开 %1：%2")
                        .arg(device.device, accessText(access, device, user)));
    // Both sources are needed to tell the causes apart: if the bits refuse as well, they are the
    // reason and have a known cure; if they allow the access, something beyond them refused it.
    if (error == EACCES || error == EPERM) {
        if (!allowed(access))
            return refusedByModes(access, device, user);
        return make(id, Result::Fail,
                    QCoreApplication::translate("AdapterCheck",
                                                "%1 拒绝读写（%2），虽然权限位允许：可能是 ACL 或安全模块")
                        .arg(device.device, modeText(device)),
                    QCoreApplication::translate("AdapterCheck", "getfacl %1 显示其 ACL").arg(device.device));
    }
    // Says nothing of permissions. The fix points to the holders check by its title, where the
    // program is named if it could be seen.
    if (error == EBUSY)
        return make(id, Result::Fail,
                    QCoreApplication::translate("AdapterCheck", "%1 忙：另一个程序以独占方式打开了它")
                        .arg(device.device),
                    QCoreApplication::translate("AdapterCheck", "见“%1”一项")
                        .arg(checkTitle(QStringLiteral("holders"))));
    // Other errors are reported in the system's words, without a fix, since no single command
    // cures them.
    return make(id, Result::Fail,
                QCoreApplication::translate("AdapterCheck", "无法打开 %1：%2")
                    .arg(device.device, QString::fromLocal8Bit(std::strerror(error))));
}

// Leaves out the process at the other end of a pseudo-terminal, which has to hold it for the line
// to work, and this program itself. Whoever remains would compete for the bytes that arrive.
QList<Holder> rivals(const Holders &holders)
{
    QList<Holder> found;
    for (const Holder &holder : holders.holders)
        if (!holder.ownsPair && !holder.thisProcess)
            found << holder;
    return found;
}

Check holderCheck(const DeviceFacts &device, const Holders &holders)
{
    const QString id = QStringLiteral("holders");
    const QList<Holder> others = rivals(holders);
    if (!others.isEmpty()) {
        QStringList names, fixes;
        for (const Holder &holder : others) {
            names << holderName(holder);
            const QString fix = holderFix(holder);
            // Two brltty processes give the same advice, which is shown once. The general advice
            // contains the process number and so differs for each holder.
            if (!fixes.contains(fix))
                fixes << fix;
        }
        return make(id, Result::Fail,
                    QCoreApplication::translate("AdapterCheck", "%1 已被占用：%2")
                        .arg(device.device, names.join(QCoreApplication::translate("AdapterCheck", "，"))),
                    fixes.join(u'\n'));
    }
    QString detail = QCoreApplication::translate("AdapterCheck", "没有其他程序打开 %1").arg(device.device);
    // No rivals are left at this point, so each holder here is a pair's other end or this program;
    // they are named so that the user can account for them.
    for (const Holder &holder : holders.holders) {
        if (holder.ownsPair)
            detail +=
                QCoreApplication::translate("AdapterCheck", "；伪终端的另一端：%1").arg(holderName(holder));
        else if (holder.thisProcess)
            detail += QCoreApplication::translate("AdapterCheck", "；本程序已打开它");
    }
    // The result stays Pass, but processes whose descriptors could not be read may hold the port,
    // so the detail admits the gap.
    if (!holders.sawEveryProcess)
        detail +=
            QCoreApplication::translate("AdapterCheck", "；只查看了本用户的进程（用 sudo 运行可查看全部）");
    return make(id, Result::Pass, detail);
}

// before is the timer as found, after the reading that follows the low latency request, and asked
// how the driver took that request. When neither reading exists the setting does not apply to this
// device, which is Info and not a failure.
Check latencyCheck(const DeviceFacts &device, std::optional<int> before, LowLatency asked,
                   std::optional<int> after)
{
    const QString id = QStringLiteral("latency");
    if (!before && !after)
        return make(
            id, Result::Info,
            QCoreApplication::translate(
                "AdapterCheck",
                "%1 没有延迟计时器（sysfs 中没有 latency_timer：伪终端、内置串口或无此设置的驱动），不适用")
                .arg(device.device));
    const int first = before.value_or(*after);
    const int now = after.value_or(first);
    const QString sysfs = latencyTimerPath(device.device);
    const QString rule = QStringLiteral("ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", "
                                        "ATTR{latency_timer}=\"1\"");
    // Shared by the Info and the Fail result: a value set at run time is lost when the adapter is
    // unplugged, while a udev rule sets it again at each plugging in.
    const QString lasting =
        QCoreApplication::translate(
            "AdapterCheck", "使其持久：sudo cp %1 /etc/udev/rules.d/，去掉规则行前的 #，再运行 sudo udevadm "
                            "control --reload && sudo udevadm trigger；或只用这一行：\n%2")
            .arg(QLatin1String(UdevRuleFile), rule);
    // Judged on the value as found, so a Pass means the adapter was already fast before anything
    // was asked of it.
    if (first <= GoodLatencyMs)
        return make(id, Result::Pass,
                    QCoreApplication::translate("AdapterCheck", "延迟计时器为 %1 ms").arg(first));
    // Good only since the request: fast enough for now, but Info with the lasting fix, because the
    // value returns once the adapter is plugged in anew.
    if (now <= GoodLatencyMs)
        return make(id, Result::Info,
                    QCoreApplication::translate(
                        "AdapterCheck", "延迟计时器原为 %1 ms，请求低延迟后为 %2 ms，直到适配器被拔出")
                        .arg(first)
                        .arg(now),
                    lasting);
    QString detail =
        QCoreApplication::translate("AdapterCheck", "延迟计时器为 %1 ms：应答以 %1 ms 为一块到达").arg(now);
    // The refused and the granted request are told apart because a driver may accept the request
    // and still keep its timer, which the second reading shows.
    if (asked == LowLatency::Refused)
        detail += QCoreApplication::translate("AdapterCheck", "；驱动拒绝了低延迟请求");
    else if (asked == LowLatency::Granted)
        detail += QCoreApplication::translate("AdapterCheck", "；请求低延迟后仍为 %1 ms").arg(now);
    else
        detail += QCoreApplication::translate("AdapterCheck", "；未请求低延迟");
    // The first line of the fix takes effect at once and the rest keeps it.
    return make(id, Result::Fail, detail, QStringLiteral("echo 1 | sudo tee %1\n").arg(sysfs) + lasting);
}

// Accepts the whole request with anything after it, such as a device's answer, or a beginning of
// it that was cut short. Of an eight-byte request, the first three bytes alone count as an echo,
// and so do all eight followed by five more.
bool isEcho(const QByteArray &request, const QByteArray &back)
{
    // Two bytes at least: a lone byte equal to the address may as well be noise.
    return back.startsWith(request) || (back.size() >= 2 && request.startsWith(back));
}

// An echo is a fault only while nothing removes it: the same bytes give Pass with removeEcho on
// and Fail with it off.
Check echoCheck(const QByteArray &back, bool removeEcho)
{
    const QString id = QStringLiteral("echo");
    const QByteArray request = echoProbe();
    if (back.isEmpty())
        return make(id, Result::Pass,
                    QCoreApplication::translate("AdapterCheck", "发往地址 %1 的请求没有被送回：适配器不回显")
                        .arg(EchoProbeAddress));
    // Bytes that do not match the request cannot have been sent back by the adapter unchanged.
    // They say something about the line, not about echoing, hence Info.
    if (!isEcho(request, back))
        return make(id, Result::Info,
                    QCoreApplication::translate("AdapterCheck",
                                                "请求后收到的不是回显：%1（有设备应答地址 %2，或线路有干扰）")
                        .arg(hexText(back))
                        .arg(EchoProbeAddress));
    if (removeEcho)
        return make(
            id, Result::Pass,
            QCoreApplication::translate("AdapterCheck", "适配器送回它发出的每个字节；去除回显已打开"));
    return make(
        id, Result::Fail,
        QCoreApplication::translate("AdapterCheck", "适配器送回它发出的每个字节（%1）").arg(hexText(back)),
        QCoreApplication::translate(
            "AdapterCheck", "在 工具 → 通讯选项 中勾选 去除回显；kt-sensor 自行识别并去除回显，无需设置"));
}

// Compares what the driver reports with what was asked, because a driver may take a setting
// without an error and still apply another. Asked for 9600, a port at 9600 8N1 without flow
// control passes.
Check framingCheck(int askedBaud, const std::optional<Framing> &framing)
{
    const QString id = QStringLiteral("framing");
    if (!framing)
        return make(id, Result::Fail, QCoreApplication::translate("AdapterCheck", "无法读取线路设置"));
    // An input rate of 0 follows the output rate and so counts as a match.
    const bool rate =
        framing->outputBaud == askedBaud && (framing->inputBaud == askedBaud || framing->inputBaud == 0);
    const bool shape = framing->dataBits == 8 && framing->parity == 'N' && framing->stopBits == 1;
    const bool flow = !framing->hardwareFlow && !framing->softwareFlow;
    if (rate && shape && flow)
        return make(id, Result::Pass, framingText(*framing));
    const QString detail =
        QCoreApplication::translate("AdapterCheck", "要求 %1 波特 8N1 无流控，串口实际为：%2")
            .arg(askedBaud)
            .arg(framingText(*framing));
    // The rate is reported ahead of the framing: if both are off, the advice is to choose another
    // rate, while the detail still shows all the settings.
    if (!rate)
        return make(id, Result::Fail, detail,
                    QCoreApplication::translate("AdapterCheck", "驱动不接受 %1 波特：选择适配器支持的速率")
                        .arg(askedBaud));
    return make(id, Result::Fail, detail,
                QCoreApplication::translate("AdapterCheck", "驱动没有接受这些设置：换一个适配器或驱动再试"));
}

} // namespace adaptercheck
