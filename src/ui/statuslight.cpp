#include "statuslight.h"

#include "controls.h"

#include <QLabel>
#include <QPainter>
#include <QRadialGradient>

static QPixmap lampPixmap(QColor colour, bool highlight)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(6, 6), 9);
    glow.setColorAt(0, colour.lighter(150));
    glow.setColorAt(1, colour.darker(130));
    painter.setPen(QPen(colour.darker(180), 1));
    painter.setBrush(glow);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    if (highlight) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(4, 3.5, 4, 3));
    }
    return pixmap;
}

StatusLight::StatusLight(QWidget *parent) : QWidget(parent)
{
    struct Lamp
    {
        const char *name;
        QColor colour;
        bool highlight;
        QRect place;
    };
    // Stacked bottom to top; red is created last so it is in front when the window opens.
    const Lamp lamps[3] = {
        {"imgConnected", QColor(0, 200, 0), false, twips(360, 0, 240, 240)},
        {"ImgYellow", QColor(240, 210, 0), false, twips(360, 0, 240, 240)},
        {"imgNotConnected", QColor(220, 0, 0), true, twips(360, 0, 225, 240)},
    };
    for (int i = 0; i < 3; ++i) {
        auto *image = new QLabel(this);
        image->setObjectName(QString::fromLatin1(lamps[i].name));
        image->setGeometry(lamps[i].place);
        image->setPixmap(lampPixmap(lamps[i].colour, lamps[i].highlight));
        image->setScaledContents(true);
        image->setToolTip(QStringLiteral("数据采集通讯状态指示"));
        m_images[i] = image;
    }
}

void StatusLight::bringToFront(Light light)
{
    m_images[int(light)]->raise();
    m_front = light;
}

QPixmap windowIconPixmap()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A soil probe: a brown ground band with a two-pronged sensor standing in it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(120, 80, 40));
    painter.drawRoundedRect(QRectF(1, 18, 30, 13), 3, 3);
    painter.setBrush(QColor(40, 110, 200));
    painter.drawRoundedRect(QRectF(9, 2, 14, 10), 2, 2);
    painter.setBrush(QColor(200, 200, 210));
    painter.drawRect(QRectF(11, 12, 3, 16));
    painter.drawRect(QRectF(18, 12, 3, 16));
    painter.setBrush(QColor(0, 220, 0));
    painter.drawEllipse(QRectF(14, 5, 4, 4));
    return pixmap;
}
