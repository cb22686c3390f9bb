/*
 * Builds the operator's texts on demand and caches nothing, so a menu or box made before a
 * language switch keeps its old string until its text is asked for again. The message functions
 * show nothing themselves: they return an OperatorMessage by value for the caller to pass on to a
 * MessageSink. Those that need only the shared title and no icon go through plain(); the others
 * fill the struct directly.
 */
#include "operatortexts.h"

#include <QCoreApplication>

// Operators know these boxes word for word, so they stay as they have always read even where they
// disagree with what stands beside them: the address messages say "1-35", as the check does, while
// the address frame's hint says "1-250"; the first period message says "100-60000" although the
// check lets 50 through, as the second one says.

namespace texts {

namespace {
// Takes text that is already translated, because lupdate collects only literals written inside the
// translate call; moving the call in here would drop the messages from the catalogue.
OperatorMessage plain(const QString &text)
{
    return {text, programTitle(), MessageIcon::None};
}
} // namespace

QString programTitle()
{
    // The literal is both the fallback shown when no translation is found and the lookup key, so
    // editing it detaches existing translations until the catalogue is updated.
    return QCoreApplication::translate("OperatorTexts", "KT7416R土壤水分温度传感器工具软件");
}

QString windowCaption()
{
    return QCoreApplication::translate("OperatorTexts", "KT7416R及KT9531R水分温度传感器工具软件-kt-sensor-tool 开源调试工具");
}

OperatorMessage closedPort()
{
    return plain(QCoreApplication::translate("OperatorTexts", "打开串口出错，请确定串口是否已被占用"));
}

OperatorMessage choosePort()
{
    return plain(QCoreApplication::translate("OperatorTexts", "请选择端口"));
}

OperatorMessage portInUse()
{
    // The braces follow OperatorMessage's member order: text, title, icon. Text and title are both
    // QString, so swapping them would still compile.
    return {QCoreApplication::translate("OperatorTexts", "所选的串行端口已被其他设备所使用!"), QCoreApplication::translate("OperatorTexts", "系统信息"), MessageIcon::Warning};
}

OperatorMessage settingsSaved()
{
    return {QCoreApplication::translate("OperatorTexts", "串口设置保存成功"), QCoreApplication::translate("OperatorTexts", "系统提示"), MessageIcon::None};
}

OperatorMessage settingsNotSaved()
{
    return {QCoreApplication::translate("OperatorTexts", "串口设置保存失败"), QCoreApplication::translate("OperatorTexts", "系统信息"), MessageIcon::Warning};
}

OperatorMessage stationRefused()
{
    return plain(QCoreApplication::translate("OperatorTexts", "你输入的设备地址格式有误!"));
}

OperatorMessage functionRefused()
{
    return plain(QCoreApplication::translate("OperatorTexts", "你输入的功能码格式有误!"));
}

OperatorMessage dataLengthRefused()
{
    return plain(QCoreApplication::translate("OperatorTexts", "你输入的数据长度格式有误!"));
}

OperatorMessage startRefused()
{
    return plain(QCoreApplication::translate("OperatorTexts", "你输入的起始地址格式有误!"));
}

OperatorMessage dataLengthRange()
{
    // The range is part of the sentence, not filled in from a constant, so a changed limit has to
    // be edited here and in each translation.
    return plain(QCoreApplication::translate("OperatorTexts", "你输入的数据长度格式有误,正确的值应该为1-7!"));
}

OperatorMessage periodRefused()
{
    return plain(QCoreApplication::translate("OperatorTexts", "你输入的定时时长格式有误，应该为数字，值范围为100-60000!"));
}

OperatorMessage periodRange()
{
    return plain(QCoreApplication::translate("OperatorTexts", "你输入的定时时长格式有误，应该为数字，值范围为50-60000!"));
}

OperatorMessage valueRefused()
{
    return plain(QCoreApplication::translate("OperatorTexts", "你输入的值有误!"));
}

OperatorMessage divisorZero()
{
    return plain(QCoreApplication::translate("OperatorTexts", "除数不能为零"));
}

OperatorMessage oldAddressRefused()
{
    return plain(QCoreApplication::translate("OperatorTexts", "你输入的原设备地址格式有误!"));
}

OperatorMessage newAddressRefused()
{
    return plain(QCoreApplication::translate("OperatorTexts", "你输入的目标设备地址格式有误!"));
}

// Differs from addressRange() only by the closing exclamation mark, which still makes it a
// separate key with its own translation.
OperatorMessage addressZero()
{
    return plain(QCoreApplication::translate("OperatorTexts", "请指定正确的设备地址，正确值范围为1-35"));
}

OperatorMessage addressRange()
{
    return plain(QCoreApplication::translate("OperatorTexts", "请指定正确的设备地址，正确值范围为1-35!"));
}

QString fileMenu()
{
    // The & makes the next letter the Alt shortcut, here F, so a translation needs its own &
    // before a letter.
    return QCoreApplication::translate("OperatorTexts", "文件(&F)");
}

QString viewMenu()
{
    return QCoreApplication::translate("OperatorTexts", "查看(&V)");
}

QString toolsMenu()
{
    return QCoreApplication::translate("OperatorTexts", "工具(&T)");
}

QString helpMenu()
{
    return QCoreApplication::translate("OperatorTexts", "帮助(&H)");
}

QString quitAction()
{
    return QCoreApplication::translate("OperatorTexts", "退出(&X)");
}

QString aboutAction()
{
    return QCoreApplication::translate("OperatorTexts", "关于(&A)");
}

OperatorMessage about(const QString &version, const QString &homeDir)
{
    // The adjacent literals join into one lookup key. Both values go in through a single arg call,
    // so a "%2" inside the version would stay as it is, where chained calls would replace it.
    return {QCoreApplication::translate("OperatorTexts", "kt-sensor-tool %1\n"
                           "KT7416R / KT9531R 土壤水分温度传感器 Modbus RTU 设置与测试工具\n\n"
                           "许可证：GPL-3.0-or-later\n"
                           "设置目录：%2")
                .arg(version, homeDir),
            QCoreApplication::translate("OperatorTexts", "关于 kt-sensor-tool"), MessageIcon::Information};
}

} // namespace texts
