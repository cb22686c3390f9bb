#include "figureslabel.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace {

bool isFigure(QChar c)
{
    return c.isDigit() || c == u'.';
}

// The text cut where figures begin and end: "发送 17 · 正常 16" is "发送 ", "17", " · 正常 ", "16". The
// words between figures stay whole, so the kerning within them (a slash before a space, say)
// is the line's own; digits are not kerned against spaces.
QList<QStringView> runsOf(QStringView text)
{
    QList<QStringView> runs;
    if (text.isEmpty())
        return runs;
    qsizetype start = 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (isFigure(text[i]) != isFigure(text[i - 1])) {
            runs << text.mid(start, i - start);
            start = i;
        }
    }
    runs << text.mid(start);
    return runs;
}

// Room around a run's outlines for antialiasing and for a glyph's subpixel position.
constexpr int Overhang = 1;

QRectF inkOf(const QGlyphRun &glyphs)
{
    const QRawFont font = glyphs.rawFont();
    const QList<quint32> indexes = glyphs.glyphIndexes();
    const QList<QPointF> positions = glyphs.positions();
    QRectF ink;
    for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
        const QRectF outline = font.boundingRect(indexes[i]);
        if (!outline.isEmpty())
            ink |= outline.translated(positions[i]);
    }
    return ink;
}

} // namespace

FiguresLabel::FiguresLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

// QLabel repaints its contents rectangle whenever its text changes. That rectangle is kept empty,
// so that a new text repaints only what setFigures() finds changed; the runs are placed in the
// whole label instead.
void FiguresLabel::resizeEvent(QResizeEvent *event)
{
    setContentsMargins(0, 0, width(), 0);
    QLabel::resizeEvent(event);
}

QSize FiguresLabel::sizeHint() const
{
    const int m = 2 * margin();
    return {fontMetrics().horizontalAdvance(text()) + m, fontMetrics().height() + m};
}

QSize FiguresLabel::minimumSizeHint() const
{
    return sizeHint();
}

void FiguresLabel::setFigures(const QString &text)
{
    if (text == QLabel::text())
        return;
    const std::vector<PlacedRun> &before = placed();
    std::vector<PlacedRun> after = place(text);
    QRegion changed;
    for (size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
        const bool same = i < before.size() && i < after.size() && before[i].text == after[i].text &&
                          before[i].at == after[i].at;
        if (same)
            continue;
        if (i < before.size())
            changed += before[i].box;
        if (i < after.size())
            changed += after[i].box;
    }
    QLabel::setText(text);
    m_placed = std::move(after);
    m_placedText = text;
    update(changed);
}

const std::vector<FiguresLabel::PlacedRun> &FiguresLabel::placed()
{
    if (!m_placedValid || m_placedText != text() || m_placedSize != size() || m_placedAlignment != alignment() ||
        m_placedMargin != margin()) {
        m_placed = place(text());
        m_placedText = text();
        m_placedSize = size();
        m_placedAlignment = alignment();
        m_placedMargin = margin();
        m_placedValid = true;
    }
    return m_placed;
}

const FiguresLabel::Run &FiguresLabel::runOf(const QString &text)
{
    if (const auto kept = m_runs.constFind(text); kept != m_runs.constEnd())
        return *kept;
    if (m_runs.size() >= MostKeptRuns)
        m_runs.clear();
    std::optional<Run> run;
    if (isFigure(text.front()))
        run = composedFigure(text);
    return *m_runs.insert(text, run ? *run : shaped(text));
}

// Measured as a line of its own, and drawn from the glyphs that line was shaped into.
FiguresLabel::Run FiguresLabel::shaped(const QString &text) const
{
    QTextLayout layout(text, font());
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    Run run;
    run.glyphs = layout.glyphRuns();
    run.ascent = line.ascent();
    run.descent = line.descent();
    run.advance = line.horizontalAdvance();
    run.naturalWidth = line.naturalTextWidth();
    for (const QGlyphRun &glyphs : std::as_const(run.glyphs))
        run.ink |= inkOf(glyphs);
    return run;
}

const FiguresLabel::Run &FiguresLabel::characterRun(QChar c)
{
    if (const auto kept = m_characters.constFind(c); kept != m_characters.constEnd())
        return *kept;
    return *m_characters.insert(c, shaped(QString(c)));
}

std::optional<FiguresLabel::Run> FiguresLabel::composedFigure(QStringView text)
{
    if (m_widestDigit < 0) {
        m_widestDigit = 0;
        for (char16_t digit = u'0'; digit <= u'9'; ++digit)
            m_widestDigit = qMax(m_widestDigit, characterRun(digit).advance);
    }
    Run run;
    QList<quint32> indexes;
    QList<QPointF> positions;
    QRawFont rawFont;
    qreal x = 0;
    for (QChar c : text) {
        const Run &character = characterRun(c);
        if (character.glyphs.size() != 1)
            return std::nullopt;
        const QGlyphRun &glyphs = character.glyphs.front();
        if (indexes.isEmpty())
            rawFont = glyphs.rawFont();
        else if (glyphs.rawFont() != rawFont)
            return std::nullopt;
        const bool tabular = c >= u'0' && c <= u'9';
        const qreal cell = tabular ? m_widestDigit : character.advance;
        // Centred in its cell, as a tabular digit is drawn.
        const QPointF offset(x + (cell - character.advance) / 2, 0);
        indexes += glyphs.glyphIndexes();
        for (const QPointF &at : glyphs.positions())
            positions << at + offset;
        run.ascent = qMax(run.ascent, character.ascent);
        run.descent = qMax(run.descent, character.descent);
        run.naturalWidth = x + (cell + character.naturalWidth - character.advance);
        x += cell;
    }
    run.advance = x;
    QGlyphRun composed;
    composed.setRawFont(rawFont);
    composed.setGlyphIndexes(indexes);
    composed.setPositions(positions);
    run.glyphs = {composed};
    run.ink = inkOf(composed);
    return run;
}

// The runs placed as one line of the whole text would be: a line is as high as its highest run
// (Chinese comes from a fallback font that stands taller than the Latin one), and every run sits
// on the line's baseline.
std::vector<FiguresLabel::PlacedRun> FiguresLabel::place(const QString &text)
{
    const QList<QStringView> parts = runsOf(text);
    std::vector<PlacedRun> placed;
    placed.reserve(size_t(parts.size()));
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;
    for (QStringView part : parts) {
        PlacedRun entry;
        entry.text = part.toString();
        entry.run = runOf(entry.text);
        // Trailing spaces take room between runs, not after the last.
        width += placed.size() + 1 < size_t(parts.size()) ? entry.run.advance : entry.run.naturalWidth;
        ascent = qMax(ascent, entry.run.ascent);
        descent = qMax(descent, entry.run.descent);
        placed.push_back(std::move(entry));
    }

    const int m = margin();
    const QRect area = rect().adjusted(m, m, -m, -m);
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    qreal x = area.left();
    if (align & Qt::AlignRight)
        x += area.width() - width;
    else if (align & Qt::AlignHCenter)
        x += (area.width() - width) / 2;
    qreal baseline = area.top() + ascent;
    if (align & Qt::AlignBottom)
        baseline += area.height() - (ascent + descent);
    else if (align & Qt::AlignVCenter)
        baseline += (area.height() - (ascent + descent)) / 2;

    for (PlacedRun &entry : placed) {
        entry.at = QPointF(x, baseline - entry.run.ascent);
        // Tight across, so that a changed figure does not reach into the words beside it, which
        // would then be drawn again; the label's whole height. Spaces alone touch nothing.
        if (!entry.run.ink.isEmpty()) {
            const int left = int(std::floor(x + entry.run.ink.left())) - Overhang;
            const int right = int(std::ceil(x + entry.run.ink.right())) + Overhang;
            entry.box = QRect(left, 0, right - left, height());
        }
        x += entry.run.advance;
    }
    return placed;
}

void FiguresLabel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    for (const PlacedRun &entry : placed())
        if (event->region().intersects(entry.box))
            for (const QGlyphRun &glyphs : entry.run.glyphs)
                painter.drawGlyphRun(entry.at, glyphs);
}

void FiguresLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        m_runs.clear();
        m_characters.clear();
        m_widestDigit = -1;
        m_placedValid = false;
    }
    if (event->type() == QEvent::LayoutDirectionChange)
        m_placedValid = false;
    QLabel::changeEvent(event);
}
