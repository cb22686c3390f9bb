/*
 * Supplies the wording for the traffic windows, dialogs and status bar, with the Chinese literals
 * as translation keys. Functions returning a Caption hand over the context and the untranslated
 * source, while the rest translate at the moment of the call. A QString or OperatorMessage
 * therefore stays in the language it was made in, and its caller must ask again after a language
 * change.
 */
#include "trafficuitexts.h"

#include "operatortexts.h"
#include "trafficrow.h"
#include "traffictexts.h"

#include <QCoreApplication>
#include <QDir>

namespace trafficuitexts {
Caption recordToFileAction()
{
    // QT_TRANSLATE_NOOP only marks the literal for extraction and translates nothing, so the
    // context beside it must match the macro's for the lookup to succeed.
    return {"TrafficUi", QT_TRANSLATE_NOOP("TrafficUi", "记录通讯到文件(&R)…")};
}

Caption trafficLogAction()
{
    return {"TrafficUi", QT_TRANSLATE_NOOP("TrafficUi", "通讯记录(&L)")};
}

Caption optionsAction()
{
    return {"TrafficUi", QT_TRANSLATE_NOOP("TrafficUi", "通讯选项(&O)…")};
}

QString optionsTitle()
{
    return QCoreApplication::translate("TrafficUi", "通讯选项");
}

QString answerTimeoutLabel()
{
    return QCoreApplication::translate("TrafficUi", "应答超时(&T)：");
}

QString millisecondsSuffix()
{
    // The leading space parts the number from the unit, so a translation has to keep it.
    return QCoreApplication::translate("TrafficUi", " 毫秒");
}

QString removeEchoOption()
{
    return QCoreApplication::translate("TrafficUi", "去除回显(&E)");
}

QString autoReconnectOption()
{
    return QCoreApplication::translate("TrafficUi", "串口断开后自动重连(&R)");
}

OperatorMessage optionsNotSaved(const QString &path)
{
    return {QCoreApplication::translate("TrafficUi", "通讯选项未能保存到 %1").arg(QDir::toNativeSeparators(path)), texts::programTitle(),
            MessageIcon::Warning};
}

QString lastOutcomeName()
{
    return QCoreApplication::translate("TrafficUi", "最后一次通讯的结果");
}

QString countersName()
{
    return QCoreApplication::translate("TrafficUi", "通讯计数");
}

QString responseTimesName()
{
    return QCoreApplication::translate("TrafficUi", "应答用时：最近、平均、最大");
}

QString lastOutcome(const QString &outcome, const QString &hint)
{
    // An empty outcome stands for no transaction yet, and any hint is then ignored.
    if (outcome.isEmpty())
        return QCoreApplication::translate("TrafficUi", "尚无通讯");
    if (hint.isEmpty())
        return outcome;
    // Both values go in through one arg() call, so a "%2" inside the outcome would stay as text.
    return QCoreApplication::translate("TrafficUi", "%1：%2").arg(outcome, hint);
}

QString responseTimes(const std::optional<double> &last, const std::optional<double> &mean,
                      const std::optional<double> &max)
{
    const auto shown = [](const std::optional<double> &ms) {
        // A missing time gets a dash of its own: with only the last known as 12.3, the figures
        // read "12.3 / — / — ms".
        return ms ? trafficrowtext::responseMs(ms) : QStringLiteral("—");
    };
    return QCoreApplication::translate("TrafficUi", "%1 %2 / %3 / %4 ms")
        .arg(traffictexts::responseTimeLabel(), shown(last), shown(mean), shown(max));
}

QString trafficLogTitle()
{
    return QCoreApplication::translate("TrafficUi", "通讯记录");
}

Caption problemsOnly()
{
    return {"TrafficUi", QT_TRANSLATE_NOOP("TrafficUi", "只看问题(&P)")};
}

Caption copyRows()
{
    return {"TrafficUi", QT_TRANSLATE_NOOP("TrafficUi", "复制所选行(&C)")};
}

Caption saveLogAs()
{
    return {"TrafficUi", QT_TRANSLATE_NOOP("TrafficUi", "另存为 CSV(&S)…")};
}

QString droppedRowsName()
{
    return QCoreApplication::translate("TrafficUi", "已丢弃的较早记录");
}

QString recordDialogTitle()
{
    return QCoreApplication::translate("TrafficUi", "记录通讯到文件");
}

QString saveLogDialogTitle()
{
    return QCoreApplication::translate("TrafficUi", "通讯记录另存为");
}

QString csvFilter()
{
    // The pattern in parentheses is what a Qt file dialog filters by, so a translation must leave
    // "(*.csv)" intact.
    return QCoreApplication::translate("TrafficUi", "CSV 文件 (*.csv)");
}

OperatorMessage recordingFailed(const QString &path, const QString &reason)
{
    // Path and reason are filled in together: with chained arg() calls, a "%2" in the path would
    // be replaced by the reason.
    return {QCoreApplication::translate("TrafficUi", "无法写入通讯记录文件 %1（%2），记录已停止，通讯照常进行。")
                .arg(QDir::toNativeSeparators(path), reason),
            texts::programTitle(), MessageIcon::Warning};
}

OperatorMessage logNotSaved(const QString &path, const QString &reason)
{
    return {QCoreApplication::translate("TrafficUi", "通讯记录未能保存到 %1（%2）").arg(QDir::toNativeSeparators(path), reason),
            texts::programTitle(), MessageIcon::Warning};
}

} // namespace trafficuitexts
