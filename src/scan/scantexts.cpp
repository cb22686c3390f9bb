/*
 * Looks up the scan dialog's texts in the translation context "Scan" at each call, so a text asked
 * for again follows a change of language. menuAction alone returns its source text untranslated,
 * together with the context.
 */
#include "scantexts.h"

#include <QCoreApplication>

namespace scantexts {

Caption menuAction()
{
    return {"Scan", QT_TRANSLATE_NOOP("Scan", "查找传感器…")};
}
QString title()
{
    return QCoreApplication::translate("Scan", "查找传感器");
}
QString port(int number)
{
    return QCoreApplication::translate("Scan", "串口：COM%1").arg(number);
}
QString stepOne()
{
    return QCoreApplication::translate("Scan", "第一步：在各波特率下读地址");
}
QString stepOneHint()
{
    return QCoreApplication::translate("Scan", "每次只连接一台传感器");
}
QString findRates()
{
    return QCoreApplication::translate("Scan", "查找波特率");
}
QString stepTwo()
{
    return QCoreApplication::translate("Scan", "第二步（可选）：逐个地址读寄存器 0");
}
QString rate()
{
    return QCoreApplication::translate("Scan", "波特率");
}
QString addressRange()
{
    return QCoreApplication::translate("Scan", "地址");
}
QString rangeTo()
{
    return QCoreApplication::translate("Scan", "至");
}
QString findAddresses()
{
    return QCoreApplication::translate("Scan", "查找地址");
}
QString answerTimeout()
{
    return QCoreApplication::translate("Scan", "应答超时(ms)");
}
QString stop()
{
    return QCoreApplication::translate("Scan", "停止");
}
QString use()
{
    return QCoreApplication::translate("Scan", "使用");
}
QString close()
{
    return QCoreApplication::translate("Scan", "关闭");
}
QString rateColumn()
{
    return QCoreApplication::translate("Scan", "波特率");
}
QString addressColumn()
{
    return QCoreApplication::translate("Scan", "地址");
}
// Stands in the address column in place of a number; ScanDialog::retranslate sets it again on such
// rows.
QString collided()
{
    return QCoreApplication::translate("Scan", "多台设备同时应答，请每次只连接一台");
}
// 1 ms and 1000 ms both give 1, 1001 ms gives 2; only 0 ms gives 0.
QString msLeft(qint64 ms)
{
    // Rounded up: "0 s left" while a request is still out would be wrong.
    return QCoreApplication::translate("Scan", "剩余时间约 %1 秒").arg((ms + 999) / 1000);
}
// The count is of result rows, collisions included, not of sensors.
QString foundCount(int count)
{
    return QCoreApplication::translate("Scan", "查找完毕，%1 处应答").arg(count);
}
QString nothingFound()
{
    return QCoreApplication::translate("Scan", "查找完毕，没有传感器应答");
}
// ScanDialog::showEnd passes this function itself as the status text, so it has to stay callable
// without arguments.
QString stopped()
{
    return QCoreApplication::translate("Scan", "已停止");
}
} // namespace scantexts
