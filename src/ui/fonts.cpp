#include "fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>

QStringList cjkFallbacks()
{
    // AR PL UMing is the Song face closest to SimSun in its metrics: its lines are about one em
    // high, as SimSun's are, where Noto's take nearly one and a half, which the layout's labels
    // have no room for. Noto stands behind it for what it lacks.
    return {QStringLiteral("AR PL UMing CN"),    QStringLiteral("Noto Serif CJK SC"),
            QStringLiteral("Noto Sans CJK SC"),  QStringLiteral("Noto Sans CJK JP"),
            QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Droid Sans Fallback")};
}

void useProgramFont()
{
    // The layout was drawn for the Song face at the toolkit's default size; the toolkit's default
    // family here is a sans face with taller lines and wider letters.
    const QFont font = songTiFont(QApplication::font().pointSizeF());
    QApplication::setFont(font);
}

static QFont withFallbacks(const QStringList &preferred, double pointSize, bool bold)
{
    QFont font;
    font.setFamilies(preferred + cjkFallbacks());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QFont songTiFont(double pointSize, bool bold)
{
    return withFallbacks({QStringLiteral("宋体"), QStringLiteral("SimSun")}, pointSize, bold);
}

QFont titlingFont(double pointSize)
{
    return withFallbacks({QStringLiteral("Perpetua Titling MT")}, pointSize, false);
}

static bool hasTabularFigures(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) != zero)
            return false;
    return true;
}

QFont withTabularFigures(const QFont &font)
{
    if (hasTabularFigures(font))
        return font;
    // Common Linux faces with tabular figures, then the desktop's fixed-width face, whose digits
    // are tabular by nature.
    QStringList families{QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                         QStringLiteral("Noto Sans"), QStringLiteral("FreeSans")};
    families << QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    for (const QString &family : families) {
        if (!QFontDatabase::hasFamily(family))
            continue;
        QFont candidate = font;
        candidate.setFamilies({family});
        if (hasTabularFigures(candidate))
            return candidate;
    }
    return font;
}
