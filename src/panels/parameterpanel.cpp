/*
 * Builds the parameter frame from a table, one pass of the constructor's loop per row, and keeps
 * each row's box and buttons in m_rows. The buttons do nothing until attach() hands those rows to
 * ParameterCommands, which connects them. The commands must outlive any use of the buttons only in
 * so far as Qt drops their connections when they are destroyed.
 */
#include "parameterpanel.h"

#include "controls.h"
#include "parametercommands.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// One table line per parameter. The label, hint and row numbers are independent of each other and
// go into the object names: the line for row 10 yields txtsetValue_10, cmdREAD_10, lblsetValue_4
// and Label2_2.
struct RowLayout
{
    // Also the key under which ParameterCommands files the box, so it is not simply the position
    // in the table.
    int row;
    int labelIndex;
    const char *label;
    int labelWidth;
    const char *boxText;
    int hintIndex;
    const char *hint;
    int hintWidth;
    const char *writeCaption;
    int boxTop; // the label and box share it
    int buttonTop;
    int hintTop;
};

// Must stay equal to the literal in the QT_TRANSLATE_NOOP marks, which cannot use this constant
// because the extraction tool reads the source text.
constexpr char Context[] = "ParameterPanel";

// The marks leave the texts untranslated; each is paired with Context as a Caption when its
// control is made.
const RowLayout rowLayouts[] = {
    {0, 0, QT_TRANSLATE_NOOP("ParameterPanel", "水分量程缩放系数"), 1455, "1.0000", 1,
     QT_TRANSLATE_NOOP("ParameterPanel", "值范围为：0.2000-5.0000"), 2175, QT_TRANSLATE_NOOP("ParameterPanel", "写入"),
     360, 240, 720},
    {1, 1, QT_TRANSLATE_NOOP("ParameterPanel", "水分偏移校准值"), 1335, "0.00", 3,
     QT_TRANSLATE_NOOP("ParameterPanel", "值范围为：1000到64535"), 2175, QT_TRANSLATE_NOOP("ParameterPanel", "设置"),
     1080, 840, 1440},
    {2, 2, QT_TRANSLATE_NOOP("ParameterPanel", "水分最大值"), 975, "100", 6,
     QT_TRANSLATE_NOOP("ParameterPanel", "值范围为：1000-10000"), 2895, QT_TRANSLATE_NOOP("ParameterPanel", "设置"),
     1680, 1440, 1920},
    {3, 3, QT_TRANSLATE_NOOP("ParameterPanel", "水分最小值"), 975, "0", 0,
     QT_TRANSLATE_NOOP("ParameterPanel", "值范围为：0-1000"), 2895, QT_TRANSLATE_NOOP("ParameterPanel", "设置"), 2160,
     2040, 2520},
    {10, 4, QT_TRANSLATE_NOOP("ParameterPanel", "量程系数"), 975, "0", 2,
     QT_TRANSLATE_NOOP("ParameterPanel", "值范围为：1,2,4"), 2895, QT_TRANSLATE_NOOP("ParameterPanel", "设置"), 2760,
     2640, 3120},
};
} // namespace

ParameterPanel::ParameterPanel(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("Frame7"));
    captions::setCaption(this, {Context, QT_TRANSLATE_NOOP("ParameterPanel", "参数")});
    setGeometry(twips(6720, 2160, 5895, 3495));
    for (const RowLayout &r : rowLayouts) {
        QLabel *label = makeLabel(this, QStringLiteral("lblsetValue_%1").arg(r.labelIndex), Caption{Context, r.label},
                                  twips(240, r.boxTop, r.labelWidth, 255));
        QLineEdit *box = makeBox(this, QStringLiteral("txtsetValue_%1").arg(r.row),
                                 QString::fromUtf8(r.boxText), twips(1680, r.boxTop, 975, 270), true);
        label->setBuddy(box);
        QPushButton *read = makeButton(this, QStringLiteral("cmdREAD_%1").arg(r.row),
                                       {Context, QT_TRANSLATE_NOOP("ParameterPanel", "读出")},
                                       twips(3240, r.buttonTop, 1215, 495));
        QPushButton *write = makeButton(this, QStringLiteral("cmdSet_%1").arg(r.row), Caption{Context, r.writeCaption},
                                        twips(4560, r.buttonTop, 1215, 495));
        // Kept for attach(), since the commands object is not known while the frame is being
        // built.
        m_rows.append({r.row, box, read, write});
        makeHint(this, QStringLiteral("Label2_%1").arg(r.hintIndex), Caption{Context, r.hint},
                 twips(240, r.hintTop, r.hintWidth, 255));
    }
}

void ParameterPanel::attach(ParameterCommands &commands)
{
    for (const RowControls &r : std::as_const(m_rows))
        commands.addRow(r.row, r.box, r.read, r.write);
}
