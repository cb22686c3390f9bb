#include "trafficstatus.h"

#include "figureslabel.h"
#include "tooloptions.h"
#include "traffictexts.h"
#include "trafficuitexts.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QToolButton>

namespace {

using Counter = traffictexts::Counter;

constexpr Counter ShownCounters[] = {Counter::Sent,    Counter::Normal,    Counter::NoAnswer,
                                     Counter::CrcError, Counter::Exception, Counter::Other};

template<typename Label = QLabel>
Label *statusLabel(const QString &objectName, const QString &accessibleName, QWidget *parent)
{
    auto *label = new Label(parent);
    label->setObjectName(objectName);
    label->setAccessibleName(accessibleName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString countersText(const TransactionCounters &counters)
{
    QStringList parts;
    for (Counter counter : ShownCounters)
        parts << traffictexts::counterName(counter) + u' ' + QString::number(counters.count(counter));
    return parts.join(QStringLiteral(" · "));
}

QString timesText(const TransactionCounters &counters)
{
    return trafficuitexts::responseTimes(counters.lastResponseMs(), counters.meanResponseMs(),
                                         counters.maxResponseMs());
}

} // namespace

TrafficStatus::TrafficStatus(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("trafficStatus"));
    m_outcomeLabel = statusLabel(QStringLiteral("lastOutcome"), trafficuitexts::lastOutcomeName(), this);
    // The figures change with every refresh of a loop; the outcome's text seldom does.
    m_countersLabel =
        statusLabel<FiguresLabel>(QStringLiteral("trafficCounters"), trafficuitexts::countersName(), this);
    m_timesLabel =
        statusLabel<FiguresLabel>(QStringLiteral("responseTimes"), trafficuitexts::responseTimesName(), this);

    m_resetAction = new QAction(traffictexts::resetCounters(), this);
    m_resetAction->setObjectName(QStringLiteral("resetCountersAction"));
    connect(m_resetAction, &QAction::triggered, this, &TrafficStatus::resetCounters);
    m_reset = new QToolButton(this);
    m_reset->setObjectName(QStringLiteral("resetCounters"));
    m_reset->setDefaultAction(m_resetAction);
    m_reset->setAutoRaise(true);

    m_timesLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    measureTimesWidth();

    // Not a refresh: the empty figures do not hold back the first transaction's.
    showFigures();
}

void TrafficStatus::addTransaction(const Transaction &transaction)
{
    m_counters.add(transaction);
    m_last = transaction;
    scheduleRefresh();
}

void TrafficStatus::resetCounters()
{
    m_counters.reset();
    refresh();
}

void TrafficStatus::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_outcomeLabel->setAccessibleName(trafficuitexts::lastOutcomeName());
        m_countersLabel->setAccessibleName(trafficuitexts::countersName());
        m_timesLabel->setAccessibleName(trafficuitexts::responseTimesName());
        m_resetAction->setText(traffictexts::resetCounters());
        measureTimesWidth();
        refresh();
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        measureTimesWidth();
    QWidget::changeEvent(event);
}

void TrafficStatus::measureTimesWidth()
{
    // Room for the longest times the timeout allows, so that the labels keep their places.
    const double longest = ToolOptions::MaximumAnswerTimeoutMs;
    const QString widest = trafficuitexts::responseTimes(longest, longest, longest);
    m_timesWidth = m_timesLabel->fontMetrics().horizontalAdvance(widest) + 2 * m_timesLabel->margin() + 4;
    placeLabels();
    updateGeometry();
}

QSize TrafficStatus::sizeHint() const
{
    const int line = m_countersLabel->fontMetrics().height();
    return {m_timesWidth + m_reset->sizeHint().width() + Margin * 4,
            qMax(2 * line, m_reset->sizeHint().height())};
}

QSize TrafficStatus::minimumSizeHint() const
{
    return sizeHint();
}

void TrafficStatus::resizeEvent(QResizeEvent *event)
{
    placeLabels();
    QWidget::resizeEvent(event);
}

// The labels are placed by hand, not by a layout: a label whose text changes asks its layout to
// lay out again, which a status bar answers by repainting itself whole. Placed once, each label
// repaints only itself when its text changes.
void TrafficStatus::placeLabels()
{
    const QSize button = m_reset->sizeHint();
    const int textRight = width() - Margin - button.width() - Margin;
    const int line = height() / 2;
    m_reset->setGeometry(width() - Margin - button.width(), (height() - button.height()) / 2, button.width(),
                         button.height());
    const int timesLeft = qMax(Margin, textRight - m_timesWidth);
    m_timesLabel->setGeometry(timesLeft, 0, textRight - timesLeft, line);
    // A hint longer than the room is cut, and read whole as a tip.
    m_outcomeLabel->setGeometry(Margin, 0, qMax(0, timesLeft - 2 * Margin), line);
    m_countersLabel->setGeometry(Margin, line, qMax(0, textRight - Margin), height() - line);
}

// A loop's refresh is made by the first transaction to close once it is due.
void TrafficStatus::scheduleRefresh()
{
    m_refresh.offer(RefreshIntervalMs);
}

void TrafficStatus::refresh()
{
    m_refresh.restart();
    showFigures();
}

void TrafficStatus::showFigures()
{
    m_outcomeLabel->setText(m_last ? trafficuitexts::lastOutcome(traffictexts::outcomeName(*m_last),
                                                                 traffictexts::outcomeHint(*m_last))
                                   : trafficuitexts::lastOutcome(QString(), QString()));
    m_outcomeLabel->setToolTip(m_outcomeLabel->text());
    m_countersLabel->setFigures(countersText(m_counters));
    m_timesLabel->setFigures(timesText(m_counters));
}
