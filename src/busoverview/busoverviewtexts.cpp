/*
 * Holds the wording of the bus overview and looks each text up in the "BusOverview" context when
 * it is called. A caller must therefore call again after a change of language, as the window does
 * by keeping its status as a function and the model by asking for headers anew. The menu caption
 * differs: it carries its source text untranslated.
 */
#include "busoverviewtexts.h"

#include "operatortexts.h"

#include <QCoreApplication>

namespace busoverviewtexts {

Caption menuAction()
{
    // The macro only marks the text for the catalogue and returns it unchanged; translation is
    // left to whoever shows the caption.
    return {"BusOverview", QT_TRANSLATE_NOOP("BusOverview", "总线总览")};
}
QString title()
{
    return QCoreApplication::translate("BusOverview", "总线总览");
}
QString port(int number, qint32 baudRate)
{
    // Each arg fills the lowest placeholder still open, so the order matters: port 3 at 9600 gives
    // "端口 COM3，9600 波特".
    return QCoreApplication::translate("BusOverview", "端口 COM%1，%2 波特").arg(number).arg(baudRate);
}
QString addresses()
{
    return QCoreApplication::translate("BusOverview", "地址：");
}
QString addressesExample()
{
    return QCoreApplication::translate("BusOverview", "如 1-12,15");
}
QString answerTimeout()
{
    return QCoreApplication::translate("BusOverview", "应答超时 (ms)：");
}
QString interval()
{
    return QCoreApplication::translate("BusOverview", "轮询间隔 (ms)：");
}
QString start()
{
    return QCoreApplication::translate("BusOverview", "开始");
}
QString stop()
{
    return QCoreApplication::translate("BusOverview", "停止");
}

QString addressColumn()
{
    return QCoreApplication::translate("BusOverview", "地址");
}
QString nameColumn()
{
    return QCoreApplication::translate("BusOverview", "名称");
}
QString moistureColumn()
{
    return QCoreApplication::translate("BusOverview", "水分 (%)");
}
QString temperatureColumn()
{
    return QCoreApplication::translate("BusOverview", "温度 (℃)");
}
QString outcomeColumn()
{
    return QCoreApplication::translate("BusOverview", "最近结果");
}
QString responseColumn()
{
    return QCoreApplication::translate("BusOverview", "响应时间 (ms)");
}
QString requestsColumn()
{
    return QCoreApplication::translate("BusOverview", "请求");
}
QString failuresColumn()
{
    return QCoreApplication::translate("BusOverview", "失败");
}
QString hintColumn()
{
    return QCoreApplication::translate("BusOverview", "提示");
}

QString backingOff()
{
    // The model appends this to the outcome's hint after a space, so it has to read well as a
    // second remark.
    return QCoreApplication::translate("BusOverview", "连续失败，暂缓轮询");
}

QString polling(int sensors)
{
    return QCoreApplication::translate("BusOverview", "正在轮询 %1 个地址").arg(sensors);
}
QString stopped()
{
    return QCoreApplication::translate("BusOverview", "已停止");
}
QString portLost()
{
    return QCoreApplication::translate("BusOverview", "通讯口已断开，轮询已停止");
}
OperatorMessage badAddresses(const QString &text)
{
    // The operator's own text is put in last and no further arg follows, so a "%1" typed into the
    // box stays as typed. The limits named here have to agree with what the address parser
    // accepts.
    return {QCoreApplication::translate(
                "BusOverview", "地址列表“%1”无效。\n请写成 1-12,15 的形式：地址在 1 到 247 之间，不重复。")
                .arg(text),
            texts::programTitle(), MessageIcon::Warning};
}

} // namespace busoverviewtexts
