// A one-line plain-text label for figures that change while the words around them stay. The words
// between figures are laid out once and kept, figures are put together from the glyphs of their
// digits, and a new text repaints only the runs that changed: a QLabel lays out and repaints its
// whole text, and the status bar's mixed Chinese and Latin text, shaped and blended anew, cost more
// than the rest of the monitor each second of a loop. Each digit takes the room of the widest, as
// tabular figures do, so that a count changing leaves the text after it where it was. Still a
// QLabel, so its text is read by a screen reader and by the tests.
#pragma once

#include <QGlyphRun>
#include <QHash>
#include <QLabel>

#include <optional>
#include <vector>

class FiguresLabel : public QLabel
{
    Q_OBJECT
public:
    explicit FiguresLabel(QWidget *parent = nullptr);

    // Shows the text; what stays in place is not painted again.
    void setFigures(const QString &text);

    // Runs of words or figures laid out and kept; for checking that the cache stays small.
    int keptRuns() const { return int(m_runs.size()); }

    // One line of the text, without the contents margins the label keeps for itself.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Figures come and go, so the kept runs are dropped once they outnumber a few texts' worth.
    static constexpr int MostKeptRuns = 64;

    // A run as drawn, with the metrics of its line that place it on the label's baseline.
    struct Run
    {
        QList<QGlyphRun> glyphs; // placed from the run's top left, on a baseline at its ascent
        qreal ascent = 0;
        qreal descent = 0;
        qreal advance = 0;      // to where the next run begins, its trailing spaces included
        qreal naturalWidth = 0; // without them
        QRectF ink;             // what its glyphs' outlines cover, from the run's top left
    };
    struct PlacedRun
    {
        Run run;
        QString text;
        QPointF at; // top left of the run's static text
        QRect box;  // the pixels its glyphs may touch
    };

    const Run &runOf(const QString &text);
    Run shaped(const QString &text) const;
    // A figure from its digits' glyphs, each in a cell as wide as the widest digit; nothing when a
    // character's glyph comes from a font of its own.
    std::optional<Run> composedFigure(QStringView text);
    const Run &characterRun(QChar c);
    std::vector<PlacedRun> place(const QString &text);
    // The label's own text placed, kept until the text, size, alignment, margin or font change.
    const std::vector<PlacedRun> &placed();

    QHash<QString, Run> m_runs;
    QHash<QChar, Run> m_characters; // the figures' characters, shaped one by one
    qreal m_widestDigit = -1;
    std::vector<PlacedRun> m_placed;
    QString m_placedText;
    QSize m_placedSize;
    Qt::Alignment m_placedAlignment;
    int m_placedMargin = 0;
    bool m_placedValid = false;
};
