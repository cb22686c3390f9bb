/*
 * Turns outcomes, exception codes, line faults and frame values into operator texts. Three
 * constant tables hold the source strings, and a lookup passes its result to translated() at the
 * time of the call, so a text follows the translator installed then and must be asked for again
 * after a language change. The overloads taking a Transaction choose the table by its kind and
 * hand over to the simpler overloads. The remaining functions mostly fill the placeholders of one
 * whole sentence, which leaves a translation free to reorder them.
 */
#include "traffictexts.h"

#include <QCoreApplication>

using modbus::Outcome;

namespace traffictexts {
namespace {

// For the texts of the tables below, marked for lupdate where they stand.
QString translated(const char *source)
{
    // The context has to match the one in the QT_TRANSLATE_NOOP marks; where no translation is
    // found, Qt returns the source text itself.
    return QCoreApplication::translate("Traffic", source);
}

// An empty hint means there is none to show; outcomeHint() then returns an empty string without
// looking up a translation.
struct OutcomeTexts
{
    Outcome outcome;
    const char *name;
    const char *hint;
};

// Exception is named with its code; its hint comes from the code table below.
constexpr OutcomeTexts Outcomes[] = {
    {Outcome::Normal, QT_TRANSLATE_NOOP("Traffic", "正常"), ""},
    {Outcome::NoAnswer, QT_TRANSLATE_NOOP("Traffic", "无应答"),
     QT_TRANSLATE_NOOP("Traffic", "检查 A/B 接线、波特率、设备地址和供电")},
    {Outcome::Incomplete, QT_TRANSLATE_NOOP("Traffic", "应答不全"),
     QT_TRANSLATE_NOOP("Traffic", "线路干扰或波特率不符")},
    {Outcome::WrongCrc, QT_TRANSLATE_NOOP("Traffic", "校验错误"),
     QT_TRANSLATE_NOOP("Traffic", "线路干扰、接地或终端电阻")},
    {Outcome::WrongAddress, QT_TRANSLATE_NOOP("Traffic", "地址不符"),
     QT_TRANSLATE_NOOP("Traffic", "总线上有其他设备或地址设置错误")},
    {Outcome::WrongFunction, QT_TRANSLATE_NOOP("Traffic", "功能码不符"),
     QT_TRANSLATE_NOOP("Traffic", "总线上有其他设备或地址设置错误")},
    {Outcome::Exception, QT_TRANSLATE_NOOP("Traffic", "异常应答 %1"), ""},
    {Outcome::Echo, QT_TRANSLATE_NOOP("Traffic", "回显"),
     QT_TRANSLATE_NOOP("Traffic", "适配器回显发送的数据，勾选 工具 → 通讯选项 → 去除回显")},
    {Outcome::StrayBytes, QT_TRANSLATE_NOOP("Traffic", "多余字节"), ""},
    {Outcome::Late, QT_TRANSLATE_NOOP("Traffic", "迟到应答"), QT_TRANSLATE_NOOP("Traffic", "延长应答超时")},
};

// Each Outcome passed in needs a row in the table: running off the end is undefined behaviour, not
// an error return. Add the row together with a new enumerator.
const OutcomeTexts &textsOf(Outcome outcome)
{
    for (const OutcomeTexts &t : Outcomes)
        if (t.outcome == outcome)
            return t;
    Q_UNREACHABLE();
}

// Unlike the outcomes, this table needn't cover each value of its key, because the code is a plain
// byte.
struct ExceptionTexts
{
    quint8 code;
    const char *name;
    const char *hint;
};

// The sensor answers function 3 and 6 on its own register map; these are the reasons it refuses.
constexpr ExceptionTexts Exceptions[] = {
    {1, QT_TRANSLATE_NOOP("Traffic", "非法功能"),
     QT_TRANSLATE_NOOP("Traffic", "传感器只支持功能码 3（读）和 6（写），检查功能码")},
    {2, QT_TRANSLATE_NOOP("Traffic", "非法数据地址"),
     QT_TRANSLATE_NOOP("Traffic", "传感器没有这个寄存器，检查起始地址和数据长度")},
    {3, QT_TRANSLATE_NOOP("Traffic", "非法数据值"),
     QT_TRANSLATE_NOOP("Traffic", "传感器不接受这个值或寄存器个数，检查取值范围")},
    {4, QT_TRANSLATE_NOOP("Traffic", "从站设备故障"),
     QT_TRANSLATE_NOOP("Traffic", "传感器内部故障，检查探头和供电，必要时断电重启")},
    // A Modbus TCP gateway answers these itself, for the sensor behind it.
    {0x0A, QT_TRANSLATE_NOOP("Traffic", "网关路径不可用"),
     QT_TRANSLATE_NOOP("Traffic", "检查网关的串口设置和地址转发")},
    {0x0B, QT_TRANSLATE_NOOP("Traffic", "网关目标设备无响应"),
     QT_TRANSLATE_NOOP("Traffic", "检查网关串口的波特率和其后的传感器")},
};

// Null for a code outside the table. The callers test for it and each has its own fallback.
const ExceptionTexts *exceptionTexts(quint8 code)
{
    for (const ExceptionTexts &t : Exceptions)
        if (t.code == code)
            return &t;
    return nullptr;
}

// Code 10 becomes "a", then "A", then "0A"; code 2 becomes "02".
QString twoDigitHex(quint8 code)
{
    return QString::number(code, 16).toUpper().rightJustified(2, u'0');
}

// The name may or may not hold a placeholder, and lineErrorName() decides by looking at the text,
// so a row can gain or lose %1 without a change to the code.
struct LineErrorTexts
{
    LineFault error;
    const char *name; // %1, where there is one, is the device's path
    const char *hint;
};

// The port's own faults name its device: the path is what the operator checks and what a
// command such as kt-sensor's takes.
constexpr LineErrorTexts LineErrors[] = {
    {LineFault::WriteFailed, QT_TRANSLATE_NOOP("Traffic", "写串口失败"),
     QT_TRANSLATE_NOOP("Traffic", "检查串口是否被其他程序占用")},
    {LineFault::DeviceGone, QT_TRANSLATE_NOOP("Traffic", "串口设备 %1 已断开"),
     QT_TRANSLATE_NOOP("Traffic", "检查 USB 转 RS-485 适配器是否插好")},
    {LineFault::Other, QT_TRANSLATE_NOOP("Traffic", "串口错误"), ""},
    {LineFault::Reopened, QT_TRANSLATE_NOOP("Traffic", "串口已重新打开"), ""},
    {LineFault::PortNotFound, QT_TRANSLATE_NOOP("Traffic", "无法打开 %1：找不到设备"),
     QT_TRANSLATE_NOOP("Traffic", "检查适配器是否插好，或在 串口号 中另选串口")},
    {LineFault::PortDenied, QT_TRANSLATE_NOOP("Traffic", "无法打开 %1：没有权限"),
     QT_TRANSLATE_NOOP("Traffic", "把用户加入 dialout 组（sudo usermod -aG dialout $USER），然后重新登录")},
    {LineFault::PortBusy, QT_TRANSLATE_NOOP("Traffic", "无法打开 %1：已被占用"),
     QT_TRANSLATE_NOOP("Traffic", "另一个程序打开了它，关闭那个程序后重新选择串口")},
    {LineFault::PortNotOpened, QT_TRANSLATE_NOOP("Traffic", "无法打开 %1"), ""},
    {LineFault::NoPortChosen, QT_TRANSLATE_NOOP("Traffic", "未选择串口"),
     QT_TRANSLATE_NOOP("Traffic", "在 串口号 中选择串口")},
    // A port mapped to a network address: %1 is the address. "网关" stands for a serial device
    // server as well: to the operator both are the box between the network and the bus.
    {LineFault::ConnectionRefused, QT_TRANSLATE_NOOP("Traffic", "无法连接 %1：连接被拒绝"),
     QT_TRANSLATE_NOOP("Traffic", "检查地址、端口，以及网关是否在运行")},
    {LineFault::HostNotFound, QT_TRANSLATE_NOOP("Traffic", "无法连接 %1：找不到主机"),
     QT_TRANSLATE_NOOP("Traffic", "检查主机名或 IP 地址")},
    {LineFault::NoConnection, QT_TRANSLATE_NOOP("Traffic", "无法连接 %1：网络不通或超时"),
     QT_TRANSLATE_NOOP("Traffic", "检查网络，以及网关是否通电")},
    {LineFault::ConnectionLost, QT_TRANSLATE_NOOP("Traffic", "与 %1 的连接已断开"),
     QT_TRANSLATE_NOOP("Traffic", "检查网络，以及网关是否在线")},
};

// As for outcomes, each LineFault passed in must have its row, or the behaviour is undefined.
const LineErrorTexts &textsOf(LineFault error)
{
    for (const LineErrorTexts &t : LineErrors)
        if (t.error == error)
            return t;
    Q_UNREACHABLE();
}

} // namespace

// Only the Exception name has a placeholder, so the code is ignored for other outcomes. Exception
// with code 2 gives "异常应答 02".
QString outcomeName(Outcome outcome, quint8 exceptionCode)
{
    const QString name = translated(textsOf(outcome).name);
    return outcome == Outcome::Exception ? name.arg(twoDigitHex(exceptionCode)) : name;
}

QString outcomeHint(Outcome outcome, quint8 exceptionCode)
{
    // Must precede the table lookup: the Exception row there has an empty hint, and the operator
    // would see none.
    if (outcome == Outcome::Exception)
        return exceptionHint(exceptionCode);
    const char *hint = textsOf(outcome).hint;
    return *hint ? translated(hint) : QString();
}

// A line error without a fault set counts as Other. The detail is passed as the device, and shows
// only in names that have a place for it. Stray bytes get a fixed outcome here, without asking the
// transaction for one.
QString outcomeName(const Transaction &transaction)
{
    switch (transaction.kind) {
    case TransactionKind::LineError:
        return lineErrorName(transaction.lineError.value_or(LineFault::Other), transaction.lineErrorDetail);
    case TransactionKind::Stray:
        return outcomeName(Outcome::StrayBytes);
    default:
        return outcomeName(transaction.outcome(), transaction.classification.exceptionCode);
    }
}

// Chooses by kind in the same way as outcomeName(), so that a row's result and hint speak of the
// same outcome; change the two together.
QString outcomeHint(const Transaction &transaction)
{
    switch (transaction.kind) {
    case TransactionKind::LineError:
        return lineErrorHint(transaction.lineError.value_or(LineFault::Other));
    case TransactionKind::Stray:
        return outcomeHint(Outcome::StrayBytes);
    default:
        // With 去除回显 on the echo is what was expected: nothing left to turn on.
        if (transaction.outcome() == Outcome::Echo && transaction.echoExpected)
            return QCoreApplication::translate("Traffic", "适配器回显发送的数据（已去除回显）");
        return outcomeHint(transaction.outcome(), transaction.classification.exceptionCode);
    }
}

QString exceptionName(quint8 code)
{
    const ExceptionTexts *t = exceptionTexts(code);
    return t ? translated(t->name) : QString();
}

// A code without a name gives the head alone, with no trailing space.
QString exceptionText(quint8 code)
{
    const QString name = exceptionName(code);
    const QString head = QCoreApplication::translate("Traffic", "异常 %1").arg(twoDigitHex(code));
    return name.isEmpty() ? head : head + u' ' + name;
}

// A code outside the table still gets a general text with its number, where exceptionName()
// returns nothing.
QString exceptionHint(quint8 code)
{
    const ExceptionTexts *t = exceptionTexts(code);
    return t ? translated(t->hint)
             : QCoreApplication::translate("Traffic", "传感器返回了未定义的异常码 %1").arg(code);
}

QString lineErrorName(LineFault error, const QString &device)
{
    const QString name = translated(textsOf(error).name);
    // QString::arg() prints a warning when the text has no placeholder, hence the test. It looks
    // at the translated name, so a translation has to keep the %1 for the device to appear.
    return name.contains(QLatin1String("%1")) ? name.arg(device) : name;
}

QString lineErrorHint(LineFault error)
{
    const char *hint = textsOf(error).hint;
    return *hint ? translated(hint) : QString();
}

QString withNetworkFrame(const QString &description, const QString &hex)
{
    // Without a description the frame stands alone, instead of in brackets after nothing.
    if (description.isEmpty())
        return QCoreApplication::translate("Traffic", "网络帧 %1").arg(hex);
    // Both values go into one arg() call. Chained calls would search the inserted description too,
    // and a "%2" within it would be taken for the placeholder.
    return QCoreApplication::translate("Traffic", "%1（网络帧 %2）").arg(description, hex);
}

// The description may already carry the network frame, since onTheNetwork() adds that first; this
// bracket then follows the other.
QString withNetworkShare(const QString &description, const QString &ms)
{
    return QCoreApplication::translate("Traffic", "%1（其中网络往返约 %2 ms）").arg(description, ms);
}

QString sentDirection()
{
    return QCoreApplication::translate("Traffic", "发");
}

QString receivedDirection()
{
    return QCoreApplication::translate("Traffic", "收");
}

// Each arg() fills the lowest placeholder left, so the calls must keep the order address,
// register, count. The register is decimal here: 16 shows as "16", where writeRequest() shows
// "0x0010".
QString readRequest(int address, int firstRegister, int count)
{
    return QCoreApplication::translate("Traffic", "读 地址 %1 寄存器 %2 起 %3 个")
        .arg(address)
        .arg(firstRegister)
        .arg(count);
}

QString readAddressRequest()
{
    return QCoreApplication::translate("Traffic", "读地址（经地址 250，任何地址的传感器都应答）");
}

// Register 2000 becomes "7d0", "7D0", then "0x07D0". The prefix is joined on after toUpper(),
// which keeps its x in lower case. Padding only lengthens, so a value above 0xFFFF would show all
// its digits.
static QString registerHex(int reg)
{
    return QStringLiteral("0x") + QString::number(reg, 16).toUpper().rightJustified(4, u'0');
}

QString writeRequest(int address, int reg, int value)
{
    return QCoreApplication::translate("Traffic", "写 地址 %1 寄存器 %2 = %3")
        .arg(address)
        .arg(registerHex(reg))
        .arg(value);
}

QString changeAddressRequest(int oldAddress, int newAddress)
{
    return QCoreApplication::translate("Traffic", "改地址 %1 → %2").arg(oldAddress).arg(newAddress);
}

// The last % is literal: arg() replaces only a % followed by a digit, so "12.3" gives "水分 12.3 %".
// The number arrives as text, its decimals already settled by the caller.
QString moistureValue(const QString &text)
{
    return QCoreApplication::translate("Traffic", "水分 %1 %").arg(text);
}

QString temperatureValue(const QString &text)
{
    return QCoreApplication::translate("Traffic", "温度 %1 ℃").arg(text);
}

QString registerValue(int reg, int value)
{
    return QCoreApplication::translate("Traffic", "寄存器 %1 = %2").arg(reg).arg(value);
}

QString addressAnswer(int address)
{
    return QCoreApplication::translate("Traffic", "传感器地址 %1").arg(address);
}

// Shows the register through registerHex() like writeRequest(), so that a write and its
// confirmation can be compared in the log.
QString writeConfirmed(int address, int reg, int value)
{
    return QCoreApplication::translate("Traffic", "已写入 地址 %1 寄存器 %2 = %3")
        .arg(address)
        .arg(registerHex(reg))
        .arg(value);
}

QString addressChanged(int newAddress)
{
    return QCoreApplication::translate("Traffic", "地址已改为 %1").arg(newAddress);
}

// The titles stand in the order of Column, whose value is the index: Result is 3 and gives "结果". A
// new or moved column must change both, and the index isn't checked here; headerData() tests its
// section before calling.
QString columnTitle(Column column)
{
    static constexpr const char *Titles[] = {
        QT_TRANSLATE_NOOP("Traffic", "时间"), QT_TRANSLATE_NOOP("Traffic", "方向"),
        QT_TRANSLATE_NOOP("Traffic", "字节"), QT_TRANSLATE_NOOP("Traffic", "结果"),
        QT_TRANSLATE_NOOP("Traffic", "说明"), QT_TRANSLATE_NOOP("Traffic", "用时"),
    };
    return translated(Titles[int(column)]);
}

// Names follow the order of Counter in the same way: CrcError is 3 and gives "校验错误".
QString counterName(Counter counter)
{
    static constexpr const char *Names[] = {
        QT_TRANSLATE_NOOP("Traffic", "发送"),   QT_TRANSLATE_NOOP("Traffic", "正常"),
        QT_TRANSLATE_NOOP("Traffic", "无应答"), QT_TRANSLATE_NOOP("Traffic", "校验错误"),
        QT_TRANSLATE_NOOP("Traffic", "异常"),   QT_TRANSLATE_NOOP("Traffic", "其他"),
    };
    return translated(Names[int(counter)]);
}

QString resetCounters()
{
    return QCoreApplication::translate("Traffic", "清零");
}

QString responseTimeLabel()
{
    return QCoreApplication::translate("Traffic", "用时");
}

// The count is 64-bit to match droppedCount(), a running total that the log's capacity doesn't
// limit. It fills %1 and kept fills %2.
QString droppedRows(qint64 count, int kept)
{
    return QCoreApplication::translate("Traffic", "较早的 %1 行已不在记录中（只保留最近的 %2 行）")
        .arg(count)
        .arg(kept);
}

} // namespace traffictexts
