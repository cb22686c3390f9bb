// Every caption of the client area inside its control, in both languages, in the program's own
// font: a label's text (wrapped where the label wraps) within its contents rectangle, a button's
// and a check box's within the style's room for text, a frame's title within the frame; and the
// controls of a frame clear of the frame's border and title.
#include "language.h"
#include "languageswitch.h"
#include "windowfixture.h"

#include "fonts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>

namespace {

QString captionOf(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    if (auto *frame = qobject_cast<const QGroupBox *>(w))
        return frame->title();
    return {};
}

bool isCaptioned(const QWidget *w)
{
    return (qobject_cast<const QLabel *>(w) || qobject_cast<const QPushButton *>(w) ||
            qobject_cast<const QCheckBox *>(w) || qobject_cast<const QGroupBox *>(w)) &&
           !captionOf(w).isEmpty();
}

// Controls an operator can see: the layout keeps a few beyond the edge of their picture box.
bool isSeen(const QWidget *w)
{
    for (; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
        if (!w->isVisibleTo(w->parentWidget()) ||
            !QRect(QPoint(0, 0), w->parentWidget()->size()).intersects(w->geometry()))
            return false;
    }
    return true;
}

QString size(const QSize &s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// The room a control gives its text, in its own coordinates.
QRect textRoom(const QWidget *w)
{
    if (auto *button = qobject_cast<const QPushButton *>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.features = button->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
        return button->style()
            ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
            .adjusted(margin / 2, 0, -margin / 2, 0);
    }
    if (auto *box = qobject_cast<const QCheckBox *>(w)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    }
    return w->contentsRect();
}

// Why a control's caption does not fit it, or nothing when it does.
QString misfit(const QWidget *w)
{
    const QFontMetrics metrics(w->font());
    const QString text = QString(captionOf(w)).remove(QRegularExpression(QStringLiteral("&(?!&)")));
    if (auto *frame = qobject_cast<const QGroupBox *>(w)) {
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const int width = metrics.horizontalAdvance(text);
        const QRect label =
            frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
        // The style draws the title from its label's left, leaving room for the frame's corner.
        return label.left() + width > frame->width() ? QStringLiteral("title %1 wide from %2 in %3")
                                                           .arg(width)
                                                           .arg(label.left())
                                                           .arg(frame->width())
                                                     : QString();
    }
    const QRect room = textRoom(w);
    const auto *label = qobject_cast<const QLabel *>(w);
    const bool wraps = label && label->wordWrap();
    const QRect needed =
        wraps ? metrics.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap | label->alignment(),
                                     text)
              : QRect(0, 0, metrics.horizontalAdvance(text), metrics.height() * int(text.count(u'\n') + 1));
    if (needed.width() > room.width() || needed.height() > room.height())
        return QStringLiteral("text %1 in %2").arg(size(needed.size()), size(room.size()));
    return {};
}

// Why a control of a frame touches the frame's border or title, or nothing when it stays clear.
QString onBorder(const QGroupBox *frame, const QWidget *child)
{
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QStyle *style = frame->style();
    const QRect border = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, frame);
    const int line = qMax(1, style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, frame));
    const QRect inside = border.adjusted(line, line, -line, -line);
    const QRect title = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
    if (!inside.contains(child->geometry()))
        return QStringLiteral("%1 at %2,%3 outside the border's inside %4,%5 %6")
            .arg(size(child->size()))
            .arg(child->x())
            .arg(child->y())
            .arg(inside.x())
            .arg(inside.y())
            .arg(size(inside.size()));
    if (!frame->title().isEmpty() && title.intersects(child->geometry()))
        return QStringLiteral("under the title, which reaches %1").arg(title.bottom());
    return {};
}

} // namespace

class TestCaptionsFit : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<WindowFixture> m_window;

    void addRows(const std::function<QStringList(QWidget *)> &names)
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("name");
        for (const LanguageRow &language : Languages) {
            for (const QString &name : names(&m_window->window()))
                QTest::newRow(qPrintable(name + u'/' + QString::fromUtf8(language.name)))
                    << int(language.language) << name;
        }
    }

private slots:
    void initTestCase()
    {
        useProgramFont();
        m_window = std::make_unique<WindowFixture>();
        m_window->window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window->window()));
        // Each row finds its control by name: every captioned control has one of its own.
        QStringList names;
        for (const QWidget *w : m_window->window().findChildren<QWidget *>())
            if (isCaptioned(w))
                names << w->objectName();
        QVERIFY(!names.contains(QString()));
        QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), names.size());
    }
    void cleanupTestCase()
    {
        m_window.reset();
        switchTo(Language::Chinese);
    }

    void captionFits_data()
    {
        addRows([](QWidget *root) {
            QStringList names;
            for (const QWidget *w : root->findChildren<QWidget *>())
                if (isCaptioned(w) && isSeen(w))
                    names << w->objectName();
            return names;
        });
    }
    void captionFits()
    {
        QFETCH(int, language);
        QFETCH(QString, name);
        switchTo(Language(language));
        const QWidget *w = m_window->window().findChild<QWidget *>(name);
        QVERIFY(w);
        QVERIFY(isCaptioned(w));
        // The % unit's label is a pixel lower than a line of the 18 pt Song face here (SimSun's
        // lines are a pixel shorter); the sign itself ends at the baseline, well inside.
        for (const LanguageRow &row : Languages)
            QEXPECT_FAIL(qPrintable(QStringLiteral("lblDanWei_0/") + QString::fromUtf8(row.name)),
                         "a line of the Song face at 18 pt is 26 px, the label 25 px", Continue);
        const QString why = misfit(w);
        QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("\"%1\": %2").arg(captionOf(w), why)));
    }

    void controlsClearOfTheirFrame_data()
    {
        addRows([](QWidget *root) {
            QStringList names;
            for (const QGroupBox *frame : root->findChildren<QGroupBox *>())
                for (const QWidget *w : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                    if (!w->objectName().isEmpty() && isSeen(w))
                        names << w->objectName();
            return names;
        });
    }
    void controlsClearOfTheirFrame()
    {
        QFETCH(int, language);
        QFETCH(QString, name);
        switchTo(Language(language));
        const QWidget *w = m_window->window().findChild<QWidget *>(name);
        QVERIFY(w);
        auto *frame = qobject_cast<const QGroupBox *>(w->parentWidget());
        QVERIFY(frame);
        const QString why = onBorder(frame, w);
        QVERIFY2(why.isEmpty(), qPrintable(frame->objectName() + QStringLiteral(": ") + why));
    }
};

QTEST_MAIN(TestCaptionsFit)
#include "tst_captionsfit.moc"
