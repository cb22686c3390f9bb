/*
 * Draws three lamps, stacks them in one widget and shows a state by raising the matching picture.
 * The Light value is the shared index into the state names, the lamp table and m_images, so all of
 * them must keep the same order. bringToFront() changes the stacking and m_front, from which
 * nameAfterState() derives the accessible name; changeEvent() derives it again when the language
 * changes. The window icon is drawn separately.
 */
#include "statuslight.h"

#include "captions.h"
#include "controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>

namespace {

// Must equal the context written in the QT_TRANSLATE_NOOP marks; otherwise the lookup finds
// nothing and the Chinese source is shown.
constexpr char Context[] = "StatusLight";

// Indexed by Light.
constexpr const char *StateNames[] = {
    QT_TRANSLATE_NOOP("StatusLight", "通讯状态：正常"),
    QT_TRANSLATE_NOOP("StatusLight", "通讯状态：等待"),
    QT_TRANSLATE_NOOP("StatusLight", "通讯状态：未连接"),
};

// The three pictures are one control to a screen reader: the light, named after its state.
class StatusLightAccessible : public QAccessibleWidget
{
public:
    explicit StatusLightAccessible(QWidget *light) : QAccessibleWidget(light, QAccessible::StaticText) {}
    // QAccessibleWidget would report the three labels as children. The count, the lookup by index
    // and the reverse lookup have to agree that there are none.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

QAccessibleInterface *statusLightInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("StatusLight") && object && object->isWidgetType())
        return new StatusLightAccessible(static_cast<QWidget *>(object));
    // Null leaves objects of other classes to Qt's other factories.
    return nullptr;
}

} // namespace

static QPixmap lampPixmap(QColor colour, bool highlight)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The glow is centred up and left of the disc's middle at (8, 8), so the lamp looks lit from
    // that corner.
    QRadialGradient glow(QPointF(6, 6), 9);
    glow.setColorAt(0, colour.lighter(150));
    glow.setColorAt(1, colour.darker(130));
    painter.setPen(QPen(colour.darker(180), 1));
    painter.setBrush(glow);
    // The inset of one pixel leaves room for the outline, whose outer edge runs from 0.5 to 15.5
    // within the 16 pixels.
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
    // The static's initialiser runs once, so further lights do not install the factory again.
    static const bool factoryInstalled = (QAccessible::installFactory(statusLightInterface), true);
    Q_UNUSED(factoryInstalled);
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
        // Fits the 16 x 16 picture to its label; the red one is 225 twips wide, so it is squeezed
        // to 15 pixels.
        image->setScaledContents(true);
        captions::setToolTip(image, {Context, QT_TRANSLATE_NOOP("StatusLight", "数据采集通讯状态指示")});
        m_images[i] = image;
    }
    // Named directly, because bringToFront() with the initial state would return before naming.
    nameAfterState();
}

void StatusLight::bringToFront(Light light)
{
    m_images[int(light)]->raise();
    if (m_front == light)
        return;
    m_front = light;
    nameAfterState();
}

void StatusLight::nameAfterState()
{
    // The text depends on m_front, so it is not kept as a caption and captions::retranslate() does
    // not renew it.
    setAccessibleName(QCoreApplication::translate(Context, StateNames[int(m_front)]));
}

void StatusLight::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        nameAfterState();
    QWidget::changeEvent(event);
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
    // The prongs start at y 12, where the head ends, and reach 28, ten pixels below the top of the
    // ground at 18. Painted after the ground, they show in front of it.
    painter.drawRect(QRectF(11, 12, 3, 16));
    painter.drawRect(QRectF(18, 12, 3, 16));
    painter.setBrush(QColor(0, 220, 0));
    painter.drawEllipse(QRectF(14, 5, 4, 4));
    return pixmap;
}
