// The window in English and back: every caption translated and fitting its fixed place, switched
// live without touching the port or the boxes, the choice kept in kt-sensor-tool.ini beside other
// options; and the accessible tree a screen reader walks, in both languages.
#include "busoverview.h"
#include "busoverviewtools.h"
#include "busoverviewwindow.h"
#include "captions.h"
#include "language.h"
#include "languageswitch.h"
#include "mainwindow.h"
#include "statuslight.h"
#include "windowfixture.h"

#include "fonts.h"
#include "measurementtools.h"
#include "portmapdialog.h"
#include "portmaptools.h"
#include "scandialog.h"
#include "sensorscan.h"
#include "trendwindow.h"

#include <QAbstractAxis>
#include <QAbstractSeries>
#include <QAccessible>
#include <QAction>
#include <QChartView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QTextLayout>
#include <QTreeWidget>

namespace {

// Every caption of the client area by control, as the operator reads it.
QMap<QString, QString> captionsOf(const QWidget *root)
{
    // Entries go by object name, so controls that share a name, or have none, share one entry and
    // the last one visited wins. findChildren goes through all levels and takes hidden controls
    // too; the root's own texts are not included.
    QMap<QString, QString> shown;
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        if (auto *label = qobject_cast<const QLabel *>(w))
            shown[w->objectName()] = label->text();
        else if (auto *button = qobject_cast<const QAbstractButton *>(w))
            shown[w->objectName()] = button->text();
        else if (auto *frame = qobject_cast<const QGroupBox *>(w))
            shown[w->objectName()] = frame->title();
        // Spoken name and tip get entries of their own, and only when set. A name or tip present
        // in one language and lost in the other therefore shows as a difference in the keys, which
        // everyCaptionTranslated compares.
        if (!w->accessibleName().isEmpty())
            shown[w->objectName() + QStringLiteral("/name")] = w->accessibleName();
        if (!w->toolTip().isEmpty())
            shown[w->objectName() + QStringLiteral("/tip")] = w->toolTip();
    }
    return shown;
}

// What each line edit holds, by object name. Taken before and after a language switch, two such
// maps show whether typed values survived; captionsOf records no line edit's text, so it cannot
// tell.
QMap<QString, QString> boxContents(const QWidget *root)
{
    QMap<QString, QString> held;
    for (const QLineEdit *box : root->findChildren<QLineEdit *>())
        held[box->objectName()] = box->text();
    return held;
}

// Where each word of a label's text lands, in the label's own coordinates: the ink of its glyphs,
// and its baseline.
struct WordPlace
{
    QRect ink;
    int baseline;
};

// Lays the text out again with the label's font, wrapping and room instead of reading pixels, so
// words that run past the edge still have a position that misfit can judge. The places hold for
// text that starts at the top left of the contents rectangle. A label without words gives an empty
// list.
QList<WordPlace> wordPlaces(const QLabel *label)
{
    QString text = label->text();
    // QTextLayout breaks a line at the Unicode line separator and not at a plain newline. The
    // replacement is one character for one, so positions in text still match those in the label.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, label->font());
    QTextOption option;
    // A word wider than a wrapping label is broken within, so in misfit it counts against the
    // height of the label and not against its right edge.
    option.setWrapMode(label->wordWrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    const QFontMetrics metrics(label->font());
    const QRect room = label->contentsRect();
    QList<WordPlace> places;
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Without wrapping the line gets far more width than a caption needs, so a long text
        // simply runs on past the label's right edge, where misfit finds it.
        line.setLineWidth(label->wordWrap() ? room.width() : 100000);
        line.setPosition(QPointF(0, y));
        y += line.height();
        static const QRegularExpression word(QStringLiteral("\\S+"));
        const QString part = text.mid(line.textStart(), line.textLength());
        const int baseline = qRound(line.y() + line.ascent());
        for (auto it = word.globalMatch(part); it.hasNext();) {
            const auto match = it.next();
            // cursorToX counts characters from the start of the whole text, while the match counts
            // from the start of this line. In "Set value" broken before the second word, the line
            // starts at 4 and the match covers 0 to 5, so positions 4 and 9 are asked for.
            // Rounding outward keeps a partly covered pixel inside the word.
            const int from = qFloor(line.cursorToX(line.textStart() + int(match.capturedStart())));
            const int to = qCeil(line.cursorToX(line.textStart() + int(match.capturedEnd())));
            // The rectangle is relative to the baseline, so its top is negative for glyphs that
            // rise above it: with the baseline at 12 and a top of -9 the ink starts at 3. Its
            // horizontal extent is not used; that comes from the cursor positions.
            const QRect glyphs = metrics.tightBoundingRect(match.captured());
            // QRect includes its corner points, hence to - 1: a word from 0 to 30 covers pixels 0
            // to 29. The shift by room's corner turns layout coordinates into the label's own.
            places << WordPlace{
                QRect(QPoint(from, baseline + glyphs.top()), QPoint(to - 1, baseline + glyphs.bottom()))
                    .translated(room.topLeft()),
                baseline + room.top()};
        }
    }
    layout.endLayout();
    return places;
}

// Why a caption does not fit its control, or nothing when it does: a word of a label beyond its
// edge or under a box or button beside it, a button's caption wider than the button within its
// margins, a frame's title wider than the frame.
QString misfit(const QWidget *w)
{
    const QFontMetrics metrics(w->font());
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        const QRect room = label->contentsRect();
        for (const WordPlace &word : wordPlaces(label)) {
            // QRect::bottom() is the last row inside, so the baseline may lie one below it: in a
            // room of rows 0 to 14 a baseline at 15 passes, since letters standing on it end in
            // row 14, and 16 fails.
            const QRect &ink = word.ink;
            // Descenders may touch the lower edge, as they do in the Chinese layout.
            if (ink.left() < room.left() || ink.right() > room.right() || ink.top() < room.top() ||
                word.baseline > room.bottom() + 1)
                return QStringLiteral("a word at %1,%2-%3,%4 leaves %5x%6")
                    .arg(ink.left())
                    .arg(ink.top())
                    .arg(ink.right())
                    .arg(ink.bottom())
                    .arg(room.width())
                    .arg(room.height());
            // Only direct children of the same parent are looked at, because their geometry() is
            // in the same coordinates as the label's position. The label needs a parent for this.
            for (const QWidget *other :
                 label->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                // Boxes, buttons and lists are what counts as covering a word. Other labels and
                // frames are passed over, and with them the label itself.
                if (!qobject_cast<const QLineEdit *>(other) &&
                    !qobject_cast<const QAbstractButton *>(other) && !qobject_cast<const QComboBox *>(other))
                    continue;
                // Descenders of a line may brush a box's top edge, as the Chinese ones do.
                const QRect body(ink.topLeft(), QPoint(ink.right(), qMin(ink.bottom(), word.baseline - 1)));
                // The word is in the label's coordinates; moving it by the label's position makes
                // it comparable with geometry(): a word at 40 in a label at 100 is tested at 140.
                // The first collision ends the search.
                if (body.translated(label->pos()).intersects(other->geometry()))
                    return QStringLiteral("a word at %1,%2-%3,%4 lies under %5")
                        .arg(ink.left())
                        .arg(ink.top())
                        .arg(ink.right())
                        .arg(ink.bottom())
                        .arg(other->objectName());
            }
        }
        return {};
    }
    // Only push buttons are measured; radio buttons and check boxes fall through to the empty
    // answer at the end.
    if (auto *button = qobject_cast<const QPushButton *>(w)) {
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        // The ampersand marks the shortcut letter and takes no width on screen, so "&Save" is
        // measured as "Save". A text 40 wide with a margin of 4 needs 48, and a button exactly
        // that wide passes.
        const int width = metrics.horizontalAdvance(QString(button->text()).remove(u'&')) + 2 * margin;
        return width > button->width()
                   ? QStringLiteral("%1 wide with margins in %2").arg(width).arg(button->width())
                   : QString();
    }
    if (auto *frame = qobject_cast<const QGroupBox *>(w)) {
        const int width = metrics.horizontalAdvance(frame->title());
        return width > frame->width() ? QStringLiteral("%1 wide in %2").arg(width).arg(frame->width())
                                      : QString();
    }
    return {};
}

// Captions the translation changes; the units (%, ℃) read the same in both languages.
QStringList misfits(const QWidget *root, const QMap<QString, QString> &chinese)
{
    // The root must already show English: its captions are read here and set against the Chinese
    // map that the caller took before the switch.
    QStringList found;
    const QMap<QString, QString> english = captionsOf(root);
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        // Controls that captionsOf finds no caption for are missing from both maps; value() then
        // gives two empty strings and they are skipped like captions that read the same.
        if (english.value(w->objectName()) == chinese.value(w->objectName()))
            continue;
        const QString why = misfit(w);
        // captionsOf reads only what lies below its root, so the control's parent is asked in
        // order to get the control's own caption for the message.
        if (!why.isEmpty())
            found << QStringLiteral("%1 \"%2\": %3")
                         .arg(w->objectName(), captionsOf(w->parentWidget()).value(w->objectName()), why);
    }
    return found;
}

// Controls an operator reaches with a screen reader; containers and Qt's own scroll bars aside.
bool isControl(QAccessibleInterface *item)
{
    static const QList<QAccessible::Role> roles = {
        QAccessible::PushButton, QAccessible::EditableText, QAccessible::ComboBox,
        QAccessible::StaticText, QAccessible::Grouping,     QAccessible::MenuItem,
        QAccessible::CheckBox,   QAccessible::RadioButton,  QAccessible::Graphic};
    return roles.contains(item->role());
}

// A label with neither text nor picture is no control, only an empty place in the layout.
bool isEmptyLabel(QAccessibleInterface *item)
{
    // object() may be null; qobject_cast passes that on as null, so such an item does not count as
    // an empty label and has to carry a name if its role asks for one.
    auto *label = qobject_cast<QLabel *>(item->object());
    return label && label->text().isEmpty() && label->pixmap().isNull();
}

// Goes down the accessible tree depth first and gathers its findings in three collections, which
// the caller starts empty and judges afterwards: controls without a name, how often each frame
// name occurs, and frames whose spoken name is not the one derived from their title.
void walk(QAccessibleInterface *item, const QString &path, QStringList &unnamed,
          QMap<QString, int> &frameNames, QStringList &misnamedFrames)
{
    // An invisible item ends the descent, so nothing below it is checked either.
    if (!item || item->state().invisible)
        return;
    const QString name = item->text(QAccessible::Name);
    // The path is built of object names to make a report traceable. An item without an object or a
    // name leaves an empty step, as in "/toolWindow//cmdCom".
    const QString here = path + u'/' + (item->object() ? item->object()->objectName() : QString());
    // Separators are exempt because they have no words to speak although their role is MenuItem.
    // The qobject_cast comes first, so the static_cast runs only on a real action.
    if (isControl(item) && !isEmptyLabel(item) && name.trimmed().isEmpty() &&
        !(item->role() == QAccessible::MenuItem && qobject_cast<QAction *>(item->object()) &&
          static_cast<QAction *>(item->object())->isSeparator()))
        unnamed << QStringLiteral("%1 (role %2)").arg(here).arg(int(item->role()));
    // Frames are counted as well as checked: two frames with the same title would each pass the
    // comparison here, and only a count of 2 gives them away to accessibleTree.
    if (auto *frame = qobject_cast<QGroupBox *>(item->object())) {
        ++frameNames[name];
        if (name != captions::spokenName(frame->title()))
            misnamedFrames << QStringLiteral("%1 \"%2\" is named \"%3\"").arg(here, frame->title(), name);
    }
    for (int i = 0; i < item->childCount(); ++i)
        walk(item->child(i), here, unnamed, frameNames, misnamedFrames);
}

// Every text a window shows, by where it shows: title, captions, list items, headers, the chart's
// series and axis titles; and the items of its menus, submenus included.
void addMenuTexts(const QMenu *menu, const QString &path, QMap<QString, QString> &shown)
{
    // The menu's title is filed under the menu's own path and its items one step below, which
    // gives keys such as toolWindow/fileMenu/recordCsvAction.
    shown[path] = menu->title();
    const QList<QAction *> items = menu->actions();
    for (const QAction *item : items) {
        if (item->isSeparator())
            continue;
        // An item that opens a submenu is not filed by its own text; the call files the submenu's
        // title in its place, then the items in it.
        if (item->menu())
            addMenuTexts(item->menu(), path + u'/' + item->menu()->objectName(), shown);
        else
            shown[path + u'/' + item->objectName()] = item->text();
    }
}

QMap<QString, QString> textsOf(const QWidget *window)
{
    // Keys begin with the window's object name, so the maps of several windows can be merged
    // without clashing. Unlike captionsOf this leaves out hidden controls, so equal keys before
    // and after a switch also mean that no control came or went.
    QMap<QString, QString> shown;
    const QString name = window->objectName();
    shown[name + QStringLiteral("/title")] = window->windowTitle();
    if (auto *main = qobject_cast<const QMainWindow *>(window)) {
        // Each entry of the menu bar has to open a menu, since name and title are read through
        // menu->menu().
        const QList<QAction *> menus = main->menuBar()->actions();
        for (const QAction *menu : menus)
            addMenuTexts(menu->menu(), name + u'/' + menu->menu()->objectName(), shown);
    }
    // Controls without a name are numbered in the order of findChildren. The numbers match between
    // two readings only while the same unnamed controls are present and visible.
    int unnamed = 0;
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        // findChildren also finds the contents of a dialog owned by the window; window() tells
        // them apart, and they are read when the caller lists that dialog itself. isVisibleTo
        // works even for a window not yet shown, as it asks only whether the control would appear
        // with it.
        if (w->window() != window || !w->isVisibleTo(window))
            continue;
        const QString at =
            name + u'/' +
            (w->objectName().isEmpty() ? QStringLiteral("#%1").arg(unnamed++) : w->objectName());
        if (auto *label = qobject_cast<const QLabel *>(w))
            shown[at] = label->text();
        else if (auto *button = qobject_cast<const QAbstractButton *>(w))
            shown[at] = button->text();
        else if (auto *frame = qobject_cast<const QGroupBox *>(w))
            shown[at] = frame->title();
        else if (auto *list = qobject_cast<const QComboBox *>(w)) {
            // All items of the list are read, not only the chosen one, as the others appear as
            // soon as the list is opened.
            for (int i = 0; i < list->count(); ++i)
                shown[at + QStringLiteral("/%1").arg(i)] = list->itemText(i);
        } else if (auto *tree = qobject_cast<const QTreeWidget *>(w)) {
            for (int column = 0; column < tree->columnCount(); ++column)
                shown[at + QStringLiteral("/header %1").arg(column)] = tree->headerItem()->text(column);
        } else if (auto *table = qobject_cast<const QTableView *>(w)) {
            // Cells come from the model, so rows scrolled out of view count too. A key ending in
            // "/0 8" is row 0, column 8.
            const QAbstractItemModel *model = table->model();
            for (int column = 0; column < model->columnCount(); ++column) {
                shown[at + QStringLiteral("/header %1").arg(column)] =
                    model->headerData(column, Qt::Horizontal).toString();
                for (int row = 0; row < model->rowCount(); ++row)
                    shown[at + QStringLiteral("/%1 %2").arg(row).arg(column)] =
                        model->index(row, column).data().toString();
            }
        } else if (auto *view = qobject_cast<const QChartView *>(w)) {
            const QList<QAbstractSeries *> series = view->chart()->series();
            for (int i = 0; i < series.size(); ++i)
                shown[at + QStringLiteral("/series %1").arg(i)] = series[i]->name();
            // Axes are told apart by the side they stand on, as the number of the alignment flag,
            // so the key does not change with the language of the title.
            for (const QAbstractAxis *axis : view->chart()->axes())
                shown[at + QStringLiteral("/axis %1").arg(int(axis->alignment()))] = axis->titleText();
        }
    }
    return shown;
}

// Texts left in Chinese, but for the language menu, which names each language in its own words.
QStringList stillChinese(const QMap<QString, QString> &shown)
{
    // Matches Chinese characters only: a full-width colon or a ℃ in an English text is not
    // reported.
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    QStringList found;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        if (it.value().contains(han) && !it.key().contains(QStringLiteral("/languageMenu")))
            found << it.key() + QStringLiteral(": ") + it.value();
    return found;
}

} // namespace

// QtTest runs the private slots as tests and feeds a slot from the one of the same name ending in
// _data. The language belongs to the whole process and not to one window, so a switch reaches
// windows already built and has to be undone after each test. Most checks read the texts through
// the helpers above, once in each language, and compare the readings; a fake serial link stands in
// for the port.
class TestLanguage : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test, so windows are built and measured after this call;
    // englishCaptionsFit depends on glyph widths and thus on the font.
    void initTestCase() { useProgramFont(); }
    // Runs after each test and each data row, also after a failed one, where QCOMPARE or QVERIFY
    // has left the slot early. Without it the next test would begin in the language the last one
    // left.
    void cleanup() { switchTo(Language::Chinese); }

    void everyCaptionTranslated()
    {
        WindowFixture f;
        switchTo(Language::English);
        const QMap<QString, QString> english = captionsOf(&f.window());
        switchTo(Language::Chinese);
        const QMap<QString, QString> chinese = captionsOf(&f.window());
        QStringList untranslated;
        static const QRegularExpression han(QStringLiteral("\\p{Han}"));
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            if (it.value().contains(han))
                untranslated << it.key() + QStringLiteral(": ") + it.value();
        }
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(u'\n')));
        // Both readings come from the same window, so the keys differ only when a switch adds or
        // drops a spoken name or tip. A tip that exists only in Chinese fails here although no
        // English text is wrong.
        QCOMPARE(english.keys(), chinese.keys());
    }

    void englishCaptionsFit()
    {
        WindowFixture f;
        // Shown before measuring, so that the geometries misfit compares are the ones on screen.
        f.window().show();
        // Has to be taken before the switch: misfits checks only captions that differ from this
        // map, so a map read in English would leave it nothing to check.
        const QMap<QString, QString> chinese = captionsOf(&f.window());
        switchTo(Language::English);
        const QStringList found = misfits(&f.window(), chinese);
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("\n") + found.join(u'\n')));
    }

    void switchesLiveKeepingPortAndBoxes()
    {
        WindowFixture f;
        // Two boxes get typed values, so that a switch which reset or reloaded the boxes would
        // show against the reading in held.
        f.type(QStringLiteral("txtsetValue_0"), QStringLiteral("2.5"));
        f.type(QStringLiteral("TXTRH"), QStringLiteral("119.40"));
        QVERIFY(f.serial.isOpen());
        const QMap<QString, QString> chinese = captionsOf(&f.window());
        const QMap<QString, QString> held = boxContents(&f.window());

        switchTo(Language::English);
        QCOMPARE(f.find<QPushButton>(QStringLiteral("cmdCom"))->text(),
                 QCoreApplication::translate("PortPanel", "保存设置"));
        // translate() returns its source text when it finds no translation, so the comparison
        // above would also pass without one; this line rules that out.
        QVERIFY(f.find<QPushButton>(QStringLiteral("cmdCom"))->text() != QStringLiteral("保存设置"));
        QCOMPARE(f.find<QGroupBox>(QStringLiteral("Frame6"))->accessibleName(),
                 captions::spokenName(QCoreApplication::translate("ObservationPanel", "运行状态指示")));
        QCOMPARE(boxContents(&f.window()), held);
        QVERIFY(f.serial.isOpen());
        // The switch concerns the screen only: no byte may go out on the line because of it.
        QVERIFY(f.serial.written.isEmpty());

        switchTo(Language::Chinese);
        // The captions must equal the first reading entry by entry, names and tips included, so
        // nothing may be lost or appended on the way through English.
        QCOMPARE(captionsOf(&f.window()), chinese);
        QCOMPARE(boxContents(&f.window()), held);
        QVERIFY(f.serial.isOpen());
    }

    void menuSwitchesAndRemembers()
    {
        WindowFixture f(QByteArray(), false);
        {
            // The inner scope ends the QSettings object, whose destructor writes the file. The
            // foreign option is thus on disk before MainWindow is built and the language switched.
            QSettings other(optionsFilePath(f.home()), QSettings::IniFormat);
            other.setValue(QStringLiteral("traffic/columns"), QStringLiteral("time,bytes"));
        }
        FakeLineLink serial;
        RecordingMessages messages;
        MainWindow window(serial, messages, f.home());
        auto *english = window.findChild<QAction *>(QStringLiteral("englishAction"));
        auto *chinese = window.findChild<QAction *>(QStringLiteral("chineseAction"));
        QVERIFY(english && chinese);
        // The options file exists but has no language key, and the window starts with Chinese
        // ticked.
        QVERIFY(chinese->isChecked());
        // The language menu has to stay the first entry of the help menu, as it is fetched by
        // position here.
        QCOMPARE(window.helpMenu()->actions().first()->menu()->title(), QStringLiteral("语言 / Language"));

        english->trigger();
        // The titles follow on LanguageChange events, which Qt posts to the windows. No event loop
        // runs between these lines, so the posted events are delivered by hand; otherwise the old
        // titles would be read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCOMPARE(currentLanguage(), Language::English);
        QVERIFY(english->isChecked());
        QCOMPARE(window.fileMenu()->title(), QCoreApplication::translate("OperatorTexts", "文件(&F)"));
        QVERIFY(window.fileMenu()->title() != QStringLiteral("文件(&F)"));
        QCOMPARE(window.windowTitle(),
                 QCoreApplication::translate(
                     "OperatorTexts", "KT7416R及KT9531R水分温度传感器工具软件-kt-sensor-tool 开源调试工具"));
        // The choice must be saved at the switch itself, with the window still open, and not only
        // when it closes.
        QCOMPARE(savedLanguage(f.home()), Language::English);

        chinese->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        // Plain literals suffice in this direction, since the Chinese texts are themselves the
        // sources of the translation.
        QCOMPARE(window.fileMenu()->title(), QStringLiteral("文件(&F)"));
        QCOMPARE(window.windowTitle(),
                 QStringLiteral("KT7416R及KT9531R水分温度传感器工具软件-kt-sensor-tool 开源调试工具"));
        QCOMPARE(savedLanguage(f.home()), Language::Chinese);

        // The same file at the end: the language is stored as zh_CN, and the option written at the
        // start must have kept its value through two switches.
        const QSettings options(optionsFilePath(f.home()), QSettings::IniFormat);
        QCOMPARE(options.value(QStringLiteral("language")).toString(), QStringLiteral("zh_CN"));
        QCOMPARE(options.value(QStringLiteral("traffic/columns")).toString(), QStringLiteral("time,bytes"));
    }

    void everyWindowFollowsTheSwitch()
    {
        // The link, the messages and the home directory are declared before the window that uses
        // them, so they are destroyed after it.
        FakeLineLink serial;
        RecordingMessages messages;
        QTemporaryDir home;
        MainWindow window(serial, messages, home.path());
        window.startUp();
        window.show();
        auto *tools = window.findChild<MeasurementTools *>();
        QVERIFY(tools);
        tools->showTrend();
        tools->openScan();
        // A scan begun and stopped leaves its end in the dialog's status line.
        tools->scanDialog()->findRates();
        tools->scanDialog()->stopScan();
        // QTRY_VERIFY keeps the event loop running while it retries, which gives the scan the
        // chance to end. The texts must not be read before it has settled.
        QTRY_VERIFY(!tools->scan().isRunning());
        // The overview stopped after one silent turn: a row with its outcome, hint and end.
        auto *overview = window.findChild<BusOverviewTools *>();
        QVERIFY(overview);
        // startUp may already have opened the port, and the link refuses to open another one while
        // it is open, as portNumberIsRefusedWhileOpen shows.
        if (!serial.isOpen())
            QVERIFY(serial.open({1, 9600}));
        const auto *lastOutcome = window.findChild<QLabel *>(QStringLiteral("lastOutcome"));
        QVERIFY(lastOutcome);
        // Kept so that the wait further down can tell the overview's outcome from what the status
        // bar said before.
        const QString outcomeBefore = lastOutcome->text();
        overview->showOverview();
        overview->overviewWindow()->findChild<QLineEdit *>(QStringLiteral("overviewAddresses"))->setText("1");
        // Nothing is fed into the fake link, so address 1 stays silent; a short timeout keeps the
        // wait for that outcome brief.
        overview->overviewWindow()->findChild<QSpinBox *>(QStringLiteral("overviewTimeout"))->setValue(50);
        overview->overviewWindow()->startPolling();
        const QAbstractItemModel *rows =
            overview->overviewWindow()->findChild<QTableView *>(QStringLiteral("overviewTable"))->model();
        // The index of a row that does not exist yet is invalid and its data empty, so this waits
        // both for the row and for its text in column 4.
        QTRY_VERIFY(!rows->index(0, 4).data().toString().isEmpty());
        overview->overviewWindow()->stopPolling();
        QTRY_VERIFY(!overview->overview().isRunning());
        // The status bar shows the overview's turn within a second of the last it showed; read before
        // that, it would change under the language switch below.
        QTRY_VERIFY(lastOutcome->text() != outcomeBefore);
        // The port map with what a 测试连接 of a device that is not there said.
        auto *portMap = window.findChild<PortMapTools *>();
        QVERIFY(portMap);
        portMap->openPortMap();
        PortMapDialog *mapDialog = portMap->portMapDialog();
        // A path inside a fresh temporary directory names a device that surely does not exist,
        // whatever is plugged into the machine running the test.
        mapDialog->findChild<QLineEdit *>(QStringLiteral("devicePath"))
            ->setText(home.filePath("ttyUSB-gone"));
        mapDialog->findChild<QRadioButton *>(QStringLiteral("useDevice"))->click();
        mapDialog->testConnection();
        const QList<const QWidget *> windows = {&window, tools->trendWindow(), tools->scanDialog(),
                                                overview->overviewWindow(), mapDialog};
        // Reads the five windows into one map. They are read afresh at each call, so the lambda
        // serves for all three readings.
        const auto allTexts = [&windows] {
            QMap<QString, QString> shown;
            for (const QWidget *w : windows)
                shown.insert(textsOf(w));
            return shown;
        };
        // Scan and overview have ended by now, so a text that differs later does so because of the
        // language. The loop below makes sure the parts this test is about were read at all:
        // value() gives an empty string for a missing key, so missing and empty both fail.
        const QMap<QString, QString> chinese = allTexts();
        // The tools' menu items and windows are among what is read.
        for (const char *key :
             {"toolWindow/fileMenu/recordCsvAction", "toolWindow/viewMenu/trendAction",
              "toolWindow/toolsMenu/scanAction", "trendWindow/trendFollow", "scanDialog/findRates",
              "scanDialog/scanStatus", "toolWindow/viewMenu/busOverviewAction", "busOverview/overviewStatus",
              "busOverview/overviewTable/header 4", "busOverview/overviewTable/0 8",
              "toolWindow/toolsMenu/portMapAction", "portMapDialog/portMapStatus", "portMapDialog/useDefault",
              "portMapDialog/portTable/header 1", "portMapDialog/networkKind/1"})
            QVERIFY2(!chinese.value(QString::fromLatin1(key)).isEmpty(), key);

        switchTo(Language::English);
        const QMap<QString, QString> english = allTexts();
        // The key lists have to agree first, or stillChinese could pass merely because a control
        // had vanished from the reading.
        QCOMPARE(english.keys(), chinese.keys());
        const QStringList left = stillChinese(english);
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("\n") + left.join(u'\n')));

        switchTo(Language::Chinese);
        // Status lines and outcomes that were composed before the switch have to come back word
        // for word too, not just the fixed captions.
        QCOMPARE(allTexts(), chinese);
    }

    // Qt's own buttons speak the language in force, and switch with it.
    void qtStandardButtonsFollow()
    {
        // A box without a parent or a main window: nothing but the switch itself can change its
        // texts.
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        const auto shown = [&buttons] {
            return QStringList{buttons.button(QDialogButtonBox::Ok)->text(),
                               buttons.button(QDialogButtonBox::Cancel)->text()};
        };
        switchTo(Language::Chinese);
        // The inner parentheses keep the macro from taking the comma within the braces as the end
        // of an argument.
        QCOMPARE(shown(), (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
        switchTo(Language::English);
        QCOMPARE(shown(), (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
        switchTo(Language::Chinese);
        QCOMPARE(shown(), (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
    }

    void optionsFileValues_data()
    {
        // An empty value in this column means that no options file is written at all, not that an
        // empty one is.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("language");
        QTest::newRow("no file") << QByteArray() << int(Language::Chinese);
        QTest::newRow("language=en") << QByteArray("[General]\nlanguage=en\n") << int(Language::English);
        QTest::newRow("language=zh_CN")
            << QByteArray("[General]\nlanguage=zh_CN\n") << int(Language::Chinese);
        // A language the program does not know counts like no choice and gives Chinese.
        QTest::newRow("unknown language") << QByteArray("[General]\nlanguage=fr\n") << int(Language::Chinese);
        QTest::newRow("other keys only") << QByteArray("[trend]\nspan=60\n") << int(Language::Chinese);
    }
    void optionsFileValues()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, language);
        QTemporaryDir home;
        if (!file.isEmpty()) {
            // out closes at the end of this block, so the bytes are in the file before
            // savedLanguage reads it.
            QFile out(optionsFilePath(home.path()));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file);
        }
        QCOMPARE(int(savedLanguage(home.path())), language);
    }

    void accessibleTree_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("中文") << int(Language::Chinese);
        QTest::newRow("English") << int(Language::English);
    }
    void accessibleTree()
    {
        QFETCH(int, language);
        // Set before the window is built, unlike in the tests above that switch a finished one, so
        // this covers a window that starts out in the language.
        switchTo(Language(language));
        FakeLineLink serial;
        RecordingMessages messages;
        QTemporaryDir home;
        MainWindow window(serial, messages, home.path());
        window.startUp();
        window.show();
        // walk passes over invisible items with all that lies below them, so a window not shown
        // would give it nothing to check.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QStringList unnamed, misnamed;
        QMap<QString, int> frameNames;
        walk(QAccessible::queryAccessibleInterface(&window), QString(), unnamed, frameNames, misnamed);
        QVERIFY2(unnamed.isEmpty(),
                 qPrintable(QStringLiteral("no name: ") + unnamed.join(QStringLiteral(", "))));
        QVERIFY2(misnamed.isEmpty(), qPrintable(misnamed.join(QStringLiteral(", "))));
        // The walk reached the nested frames, each under its own name.
        for (const auto &[context, title] :
             {std::pair{"ObservationPanel", "观察窗"}, std::pair{"ObservationPanel", "运行状态指示"},
              std::pair{"CalibrationPanel", "温度两点法校准"}})
            QVERIFY2(frameNames.contains(captions::spokenName(QCoreApplication::translate(context, title))),
                     title);
        // A listener who hears only the name cannot tell two frames apart when they share it, so
        // each name has to occur exactly once.
        for (auto it = frameNames.cbegin(); it != frameNames.cend(); ++it)
            QVERIFY2(it.value() == 1,
                     qPrintable(QStringLiteral("%1 frames named \"%2\"").arg(it.value()).arg(it.key())));
    }

    void statusLightNamedAfterItsState_data()
    {
        // The light travels as an int and is cast back in the test. The name is the full Chinese
        // text spoken, which the test also uses as the key of the translation.
        QTest::addColumn<int>("light");
        QTest::addColumn<QString>("name");
        QTest::newRow("waiting") << int(Light::Yellow) << QStringLiteral("通讯状态：等待");
        QTest::newRow("normal") << int(Light::Connected) << QStringLiteral("通讯状态：正常");
        QTest::newRow("not connected") << int(Light::NotConnected) << QStringLiteral("通讯状态：未连接");
    }
    void statusLightNamedAfterItsState()
    {
        QFETCH(int, light);
        QFETCH(QString, name);
        WindowFixture f;
        auto *lamp = f.find<StatusLight>(QStringLiteral("Picture2"));
        // From another state, so that the name has to change.
        lamp->bringToFront(Light(light) == Light::Connected ? Light::Yellow : Light::Connected);
        lamp->bringToFront(Light(light));
        // The interface is fetched once and kept: after the switch the same item has to give the
        // new name.
        QAccessibleInterface *item = QAccessible::queryAccessibleInterface(lamp);
        QVERIFY(item);
        QCOMPARE(item->text(QAccessible::Name), name);
        // The lamp is a single item to a screen reader, with nothing beneath it to step through.
        QCOMPARE(item->childCount(), 0);
        switchTo(Language::English);
        QCOMPARE(item->text(QAccessible::Name),
                 QCoreApplication::translate("StatusLight", name.toUtf8().constData()));
        // A missing translation would return the Chinese name and satisfy the comparison above, so
        // the two names must also differ.
        QVERIFY(item->text(QAccessible::Name) != name);
    }
};

// Expands to main() with the application object the widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
