#include "fonts.h"

#include <QApplication>
#include <QStringList>

QStringList cjkFallbacks()
{
    return {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Noto Sans CJK JP"), QStringLiteral("WenQuanYi Zen Hei"),
            QStringLiteral("Droid Sans Fallback")};
}

void useProgramFont()
{
    QFont font = QApplication::font();
    font.setFamilies(QStringList{font.family()} + cjkFallbacks());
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
