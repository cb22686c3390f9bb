#include "trafficuitexts.h"

#include "operatortexts.h"
#include "trafficrow.h"
#include "traffictexts.h"

#include <QCoreApplication>
#include <QDir>

namespace trafficuitexts {
namespace {

QString translated(const char *source)
{
    return QCoreApplication::translate("TrafficUi", source);
}

} // namespace

QString recordToFileAction()
{
    return translated("记录通讯到文件(&R)…");
}

QString trafficLogAction()
{
    return translated("通讯记录(&L)");
}

QString optionsAction()
{
    return translated("通讯选项(&O)…");
}

QString optionsTitle()
{
    return translated("通讯选项");
}

QString answerTimeoutLabel()
{
    return translated("应答超时(&T)：");
}

QString millisecondsSuffix()
{
    return translated(" 毫秒");
}

QString removeEchoOption()
{
    return translated("去除回显(&E)");
}

QString autoReconnectOption()
{
    return translated("串口断开后自动重连(&R)");
}

OperatorMessage optionsNotSaved(const QString &path)
{
    return {translated("通讯选项未能保存到 %1").arg(QDir::toNativeSeparators(path)), texts::programTitle(),
            MessageIcon::Warning};
}

QString lastOutcomeName()
{
    return translated("最后一次通讯的结果");
}

QString countersName()
{
    return translated("通讯计数");
}

QString responseTimesName()
{
    return translated("应答用时：最近、平均、最大");
}

QString lastOutcome(const QString &outcome, const QString &hint)
{
    if (outcome.isEmpty())
        return translated("尚无通讯");
    if (hint.isEmpty())
        return outcome;
    return translated("%1：%2").arg(outcome, hint);
}

QString responseTimes(const std::optional<double> &last, const std::optional<double> &mean,
                      const std::optional<double> &max)
{
    const auto shown = [](const std::optional<double> &ms) {
        return ms ? trafficrowtext::responseMs(ms) : QStringLiteral("—");
    };
    return translated("%1 %2 / %3 / %4 ms")
        .arg(traffictexts::responseTimeLabel(), shown(last), shown(mean), shown(max));
}

QString trafficLogTitle()
{
    return translated("通讯记录");
}

QString problemsOnly()
{
    return translated("只看问题(&P)");
}

QString copyRows()
{
    return translated("复制所选行(&C)");
}

QString saveLogAs()
{
    return translated("另存为 CSV(&S)…");
}

QString droppedRowsName()
{
    return translated("已丢弃的较早记录");
}

QString recordDialogTitle()
{
    return translated("记录通讯到文件");
}

QString saveLogDialogTitle()
{
    return translated("通讯记录另存为");
}

QString csvFilter()
{
    return translated("CSV 文件 (*.csv)");
}

OperatorMessage recordingFailed(const QString &path, const QString &reason)
{
    return {translated("无法写入通讯记录文件 %1（%2），记录已停止，通讯照常进行。")
                .arg(QDir::toNativeSeparators(path), reason),
            texts::programTitle(), MessageIcon::Warning};
}

OperatorMessage logNotSaved(const QString &path, const QString &reason)
{
    return {translated("通讯记录未能保存到 %1（%2）").arg(QDir::toNativeSeparators(path), reason),
            texts::programTitle(), MessageIcon::Warning};
}

} // namespace trafficuitexts
