/*
 * Builds the port map dialog's texts afresh at each call, looking them up in the translation
 * context "PortMap". Nothing is cached, so a caller that shows a text has to ask for it again
 * after a change of language. menuAction differs: it hands out the context and the source text,
 * untranslated. Refused input and a failed write come back as an OperatorMessage under the
 * dialog's own title, everything else as a plain string.
 */
#include "portmaptexts.h"

#include <QCoreApplication>

namespace portmaptexts {

namespace {

// Expects a text that is already translated and filled in. The title is looked up here at the same
// moment, so both parts of the box are in one language.
OperatorMessage refusal(const QString &text)
{
    return {text, title(), MessageIcon::Warning};
}

} // namespace

Caption menuAction()
{
    // QT_TRANSLATE_NOOP only marks the literal for the catalogue and yields it unchanged. The
    // context in the first field has to equal the one in the macro, or a later lookup misses the
    // entry and shows the source text.
    return {"PortMap", QT_TRANSLATE_NOOP("PortMap", "端口映射…")};
}
QString title()
{
    return QCoreApplication::translate("PortMap", "端口映射");
}
QString portColumn()
{
    return QCoreApplication::translate("PortMap", "端口");
}
QString targetColumn()
{
    return QCoreApplication::translate("PortMap", "映射到");
}
// networkKind() has the same source text in the same context, so both share one catalogue entry
// and cannot be translated differently without a disambiguation argument. The same holds for
// portColumn() and port().
QString kindColumn()
{
    return QCoreApplication::translate("PortMap", "方式");
}
QString kindDefault()
{
    return QCoreApplication::translate("PortMap", "默认");
}
QString kindDevice()
{
    return QCoreApplication::translate("PortMap", "串口设备");
}
QString kindRtuOverTcp()
{
    return QCoreApplication::translate("PortMap", "RTU over TCP");
}
QString kindModbusTcp()
{
    return QCoreApplication::translate("PortMap", "Modbus TCP");
}
QString kindBadAddress()
{
    return QCoreApplication::translate("PortMap", "地址无效");
}
QString mappingFor(int port)
{
    return QCoreApplication::translate("PortMap", "COM%1 映射到").arg(port);
}
QString useDevice()
{
    return QCoreApplication::translate("PortMap", "本机串口设备");
}
QString deviceNameColumn()
{
    return QCoreApplication::translate("PortMap", "名称");
}
QString makerColumn()
{
    return QCoreApplication::translate("PortMap", "厂商");
}
QString serialNumberColumn()
{
    return QCoreApplication::translate("PortMap", "序列号");
}
QString deviceColumn()
{
    return QCoreApplication::translate("PortMap", "设备");
}
QString refreshDevices()
{
    return QCoreApplication::translate("PortMap", "刷新");
}
QString devicePath()
{
    return QCoreApplication::translate("PortMap", "设备路径");
}
QString useNetwork()
{
    return QCoreApplication::translate("PortMap", "网络地址");
}
QString networkKind()
{
    return QCoreApplication::translate("PortMap", "方式");
}
QString rtuOverTcp()
{
    return QCoreApplication::translate("PortMap", "RTU over TCP（串口服务器）");
}
QString modbusTcp()
{
    return QCoreApplication::translate("PortMap", "Modbus TCP（网关）");
}
QString host()
{
    return QCoreApplication::translate("PortMap", "主机");
}
QString port()
{
    return QCoreApplication::translate("PortMap", "端口");
}
QString useDefault(const QString &defaultDevice)
{
    return QCoreApplication::translate("PortMap", "默认（%1）").arg(defaultDevice);
}
QString testConnection()
{
    return QCoreApplication::translate("PortMap", "测试连接");
}
QString saveMapping()
{
    return QCoreApplication::translate("PortMap", "保存映射");
}
QString close()
{
    return QCoreApplication::translate("PortMap", "关闭");
}
QString takesEffect()
{
    return QCoreApplication::translate("PortMap", "新的映射在主窗口下次选择该串口号时生效。");
}

QString testing(const QString &target)
{
    return QCoreApplication::translate("PortMap", "正在测试 %1…").arg(target);
}

// Each outcome has its own sentence; timeoutMs is used by NoAnswer alone, detail by Unreachable,
// NetworkOther and DeviceOther. The switch has no default, so a compiler can warn when a new
// enumerator lacks a case.
QString outcome(ConnectionOutcome outcome, const QString &target, int timeoutMs, const QString &detail)
{
    switch (outcome) {
    case ConnectionOutcome::Connected:
        return QCoreApplication::translate(
                   "PortMap", "已连接到 %1：网络通畅。传感器是否应答，保存后在主窗口用“单次”检查。")
            .arg(target);
    case ConnectionOutcome::Refused:
        return QCoreApplication::translate(
                   "PortMap", "%1 拒绝连接：主机在，但这个端口没有服务。检查端口号，以及串口服务器是否设为 "
                              "TCP 服务器模式。")
            .arg(target);
    case ConnectionOutcome::HostNotFound:
        return QCoreApplication::translate("PortMap", "找不到主机 %1：检查主机名，或改用 IP 地址。")
            .arg(target);
    case ConnectionOutcome::NoAnswer:
        // Whole seconds, rounded up so that a short patience does not read as 0: 300 ms gives 1299
        // / 1000 = 1, 2500 ms gives 3, and 3000 ms stays 3.
        return QCoreApplication::translate("PortMap",
                                           "%1 在 %2 秒内没有应答：检查 IP 地址、网线或路由器，以及防火墙。")
            .arg(target)
            .arg((timeoutMs + 999) / 1000);
    case ConnectionOutcome::Unreachable:
        // The two-argument arg fills both markers in one pass, so a percent sign with a digit in
        // the target is not taken for the place of the detail.
        return QCoreApplication::translate("PortMap", "无法到达 %1（%2）：检查本机的网络连接。")
            .arg(target, detail);
    case ConnectionOutcome::NetworkOther:
        return QCoreApplication::translate("PortMap", "无法连接 %1：%2").arg(target, detail);
    case ConnectionOutcome::Opened:
        return QCoreApplication::translate("PortMap", "%1 已打开并关闭：设备可用。").arg(target);
    case ConnectionOutcome::DeviceNotFound:
        return QCoreApplication::translate("PortMap", "找不到设备 %1：检查适配器是否插好，路径是否写对。")
            .arg(target);
    case ConnectionOutcome::PermissionDenied:
        return QCoreApplication::translate(
                   "PortMap",
                   "无权打开 %1：把用户加入 dialout 组（sudo usermod -aG dialout $USER），然后重新登录。")
            .arg(target);
    case ConnectionOutcome::Busy:
        return QCoreApplication::translate("PortMap",
                                           "%1 已被占用：先关闭正在用它的程序（也可能是主窗口自己）。")
            .arg(target);
    case ConnectionOutcome::DeviceOther:
        return QCoreApplication::translate("PortMap", "无法打开 %1：%2").arg(target, detail);
    }
    // Reached only by a value outside the enumerators, which is undefined behaviour; a new
    // enumerator needs its case above.
    Q_UNREACHABLE();
}

QString mapped(int port, const QString &target)
{
    // The number goes in first: digits cannot contain a place marker, so the second arg meets only
    // the sentence's own %2.
    return QCoreApplication::translate("PortMap", "COM%1 已映射到 %2。").arg(port).arg(target);
}
QString mappedToDefault(int port, const QString &defaultDevice)
{
    return QCoreApplication::translate("PortMap", "COM%1 已恢复为默认的 %2。").arg(port).arg(defaultDevice);
}

OperatorMessage noDevice()
{
    return refusal(QCoreApplication::translate("PortMap", "请在列表中选择设备，或填写设备路径。"));
}
OperatorMessage notADevicePath(const QString &path)
{
    return refusal(QCoreApplication::translate("PortMap", "设备路径应以 / 开头：%1").arg(path));
}
OperatorMessage badHost(const QString &host)
{
    // The quotes keep an empty or blank entry visible in the box: an empty host shows as “”.
    return refusal(QCoreApplication::translate("PortMap", "主机名或 IP 地址无效：“%1”").arg(host));
}
// Takes the text of the field rather than a number, so that an entry such as "abc" or "70000" can
// be quoted back as it was typed.
OperatorMessage badPort(const QString &port)
{
    return refusal(QCoreApplication::translate("PortMap", "端口应为 1 到 65535 的整数：“%1”").arg(port));
}
// Kept apart from badPort because it has no entry to quote; it tells the operator where the number
// is to be found instead.
OperatorMessage portNeeded()
{
    return refusal(
        QCoreApplication::translate("PortMap", "RTU over TCP 需要端口号：串口服务器上设置的 TCP 端口。"));
}
// The second line of the text promises that the mapping is unchanged, so this fits only a failure
// that left the old entry in place.
OperatorMessage writeFailed(const QString &entry, const QString &reason)
{
    return {QCoreApplication::translate("PortMap", "无法写入 %1：%2\n映射没有改变。").arg(entry, reason),
            title(), MessageIcon::Warning};
}

} // namespace portmaptexts
