/*
 * Looks up the wording in the "Trend" translation context, with the Chinese source text as the
 * key. Most functions translate when called and return a finished string, so a caller showing one
 * must ask again after a language change, as TrendWindow::retranslate() does. The two Caption
 * functions instead return the context and the untranslated source.
 */
#include "trendtexts.h"

#include "operatortexts.h"

#include <QCoreApplication>

namespace trendtexts {

Caption recordAction()
{
    return {"Trend", QT_TRANSLATE_NOOP("Trend", "记录数据到 CSV…")};
}
QString recordTitle()
{
    return QCoreApplication::translate("Trend", "记录数据到 CSV");
}
QString csvFilter()
{
    return QCoreApplication::translate("Trend", "CSV 文件 (*.csv)");
}
OperatorMessage recordFailed(const QString &path, const QString &reason)
{
    // Both values go in through one arg() call, so a path that itself contains %2 is not filled
    // with the reason.
    return {QCoreApplication::translate("Trend", "数据记录文件写入失败，记录已停止。\n%1\n%2").arg(path, reason),
            texts::programTitle(), MessageIcon::Warning};
}
Caption trendAction()
{
    return {"Trend", QT_TRANSLATE_NOOP("Trend", "趋势图")};
}
QString trendTitle()
{
    return QCoreApplication::translate("Trend", "趋势图");
}
QString span()
{
    return QCoreApplication::translate("Trend", "时间跨度");
}
QString spanName(int index)
{
    // Only marked for extraction here, since the lookup below passes a variable; the static table
    // thus holds no language.
    static const char *const names[] = {
        QT_TRANSLATE_NOOP("Trend", "1 分钟"),
        QT_TRANSLATE_NOOP("Trend", "10 分钟"),
        QT_TRANSLATE_NOOP("Trend", "1 小时"),
        QT_TRANSLATE_NOOP("Trend", "全部"),
    };
    // Index 1 gives the 10 minute name; -1 or 4 gives an empty string, which would leave a combo
    // box item blank.
    return index >= 0 && index < int(std::size(names)) ? QCoreApplication::translate("Trend", names[index])
                                                       : QString();
}
QString follow()
{
    return QCoreApplication::translate("Trend", "跟随");
}
QString savePicture()
{
    return QCoreApplication::translate("Trend", "保存图片…");
}
QString clear()
{
    return QCoreApplication::translate("Trend", "清除");
}
QString moisture()
{
    return QCoreApplication::translate("Trend", "水分");
}
QString temperature()
{
    return QCoreApplication::translate("Trend", "温度");
}
QString moistureAxis()
{
    return QCoreApplication::translate("Trend", "水分 (%)");
}
QString temperatureAxis()
{
    return QCoreApplication::translate("Trend", "温度 (℃)");
}
QString pictureTitle()
{
    return QCoreApplication::translate("Trend", "保存图片");
}
QString pngFilter()
{
    return QCoreApplication::translate("Trend", "PNG 图片 (*.png)");
}
OperatorMessage pictureFailed(const QString &path)
{
    // The path stays outside the translated key, so one catalogue entry serves every file.
    return {QCoreApplication::translate("Trend", "图片保存失败：\n%1").arg(path), texts::programTitle(),
            MessageIcon::Warning};
}
} // namespace trendtexts
