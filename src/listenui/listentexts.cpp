/*
 * Supplies the window's wording, looked up in the "Listen" translation context at the moment of
 * each call. A returned QString is therefore fixed in the language of that moment, and a caller
 * that keeps it on screen has to ask again after a change of language. Texts with a device, path
 * or count fill numbered placeholders after translation, so a translation may reorder them. The
 * warnings come as an OperatorMessage with title() as their heading.
 */
#include "listentexts.h"

#include <QCoreApplication>

namespace listentexts {
Caption menuAction()
{
    // QT_TRANSLATE_NOOP marks the text for the catalogue but leaves it untranslated; the caption
    // carries context and source text so that it can be translated later.
    return {"Listen", QT_TRANSLATE_NOOP("Listen", "总线监听")};
}
QString title()
{
    // Same context and source text as the menu caption, so one catalogue entry serves both.
    return QCoreApplication::translate("Listen", "总线监听");
}
QString port()
{
    return QCoreApplication::translate("Listen", "串口：");
}
QString portExample()
{
    return QCoreApplication::translate("Listen", "COM2 或 /dev/ttyUSB1");
}
QString baudRate()
{
    return QCoreApplication::translate("Listen", "波特率：");
}
QString answerTimeout()
{
    return QCoreApplication::translate("Listen", "应答超时 (ms)：");
}
QString start()
{
    return QCoreApplication::translate("Listen", "开始");
}
QString stop()
{
    return QCoreApplication::translate("Listen", "停止");
}
QString saveCapture()
{
    return QCoreApplication::translate("Listen", "保存抓包…");
}
QString listensOnly()
{
    return QCoreApplication::translate("Listen", "只监听，从不发送：串口以只读方式打开，总线上的主站照常工作。");
}

QString addressColumn()
{
    return QCoreApplication::translate("Listen", "地址");
}
QString requestsColumn()
{
    return QCoreApplication::translate("Listen", "请求");
}
QString answersColumn()
{
    return QCoreApplication::translate("Listen", "应答");
}
QString responseColumn()
{
    // The order recent / mean / maximum has to match the one ListenTallyModel::cell() writes.
    return QCoreApplication::translate("Listen", "用时 最近/平均/最大 (ms)");
}
QString moistureColumn()
{
    return QCoreApplication::translate("Listen", "水分 (%)");
}
QString temperatureColumn()
{
    return QCoreApplication::translate("Listen", "温度 (℃)");
}

QString listening(const QString &device, int baudRate)
{
    return QCoreApplication::translate("Listen", "正在监听 %1，%2 波特").arg(device).arg(baudRate);
}
QString stopped()
{
    return QCoreApplication::translate("Listen", "已停止");
}
QString portLost(const QString &device)
{
    return QCoreApplication::translate("Listen", "%1 已断开，监听已停止").arg(device);
}
OperatorMessage cannotOpen(const QString &device, const QString &reason)
{
    // Both values go in with one arg() call, so a "%1" or "%2" inside the device name or the
    // reason is left as it is.
    return {QCoreApplication::translate("Listen", "无法打开 %1：%2").arg(device, reason), title(), MessageIcon::Warning};
}
OperatorMessage portOfTheWindow(const QString &device)
{
    return {QCoreApplication::translate("Listen", "%1 正由主窗口使用。监听需要自己的串口：请接第二个适配器，或先关闭主窗口的串口。").arg(device), title(),
            MessageIcon::Warning};
}
OperatorMessage noPort()
{
    // The range named here goes with PortCount in listenwindow.cpp; change the two together.
    return {QCoreApplication::translate("Listen", "请选择串口（COM1 至 COM16）或填写设备路径。"), title(), MessageIcon::Warning};
}
QString captureTitle()
{
    return QCoreApplication::translate("Listen", "保存抓包");
}
QString captureSaved(int frames, const QString &path)
{
    // The path is filled in last, so a percent sign in a file name is not taken for a placeholder.
    return QCoreApplication::translate("Listen", "已保存 %1 帧到 %2").arg(frames).arg(path);
}
OperatorMessage captureFailed(const QString &path, const QString &reason)
{
    return {QCoreApplication::translate("Listen", "无法保存 %1：%2").arg(path, reason), title(), MessageIcon::Warning};
}

} // namespace listentexts
