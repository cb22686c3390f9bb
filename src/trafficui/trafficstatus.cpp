#include "trafficstatus.h"

#include "fonts.h"
#include "tooloptions.h"
#include "traffictexts.h"
#include "trafficuitexts.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

namespace {

using Counter = traffictexts::Counter;

constexpr Counter ShownCounters[] = {Counter::Sent,    Counter::Normal,    Counter::NoAnswer,
                                     Counter::CrcError, Counter::Exception, Counter::Other};

// No accessible name of its own: a label's accessible name is then its text, which a screen
// reader reads, and hears again when it changes.
QLabel *statusLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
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
    m_outcomeLabel = statusLabel(QStringLiteral("lastOutcome"), this);
    m_countersLabel = statusLabel(QStringLiteral("trafficCounters"), this);
    m_timesLabel = statusLabel(QStringLiteral("responseTimes"), this);
    m_timesLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The bar is as wide as the window: a hint or counters longer than the room are cut (the hint
    // is read whole as a tip) rather than widening it.
    m_outcomeLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_countersLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_resetAction = new QAction(traffictexts::resetCounters(), this);
    m_resetAction->setObjectName(QStringLiteral("resetCountersAction"));
    connect(m_resetAction, &QAction::triggered, this, &TrafficStatus::resetCounters);
    auto *reset = new QToolButton(this);
    reset->setObjectName(QStringLiteral("resetCounters"));
    reset->setDefaultAction(m_resetAction);
    reset->setAutoRaise(true);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setVerticalSpacing(0);
    layout->addWidget(m_outcomeLabel, 0, 0);
    layout->addWidget(m_timesLabel, 0, 1);
    layout->addWidget(m_countersLabel, 1, 0, 1, 2);
    layout->addWidget(reset, 0, 2, 2, 1, Qt::AlignVCenter);
    layout->setColumnStretch(0, 1);

    m_refresh.setSingleShot(true);
    connect(&m_refresh, &QTimer::timeout, this, &TrafficStatus::refresh);

    describeLabels();
    fitFigures();
    // Not a refresh: the empty figures do not hold back the first transaction's.
    showFigures();
}

void TrafficStatus::addTransaction(const Transaction &transaction)
{
    m_counters.add(transaction);
    m_last = transaction;
    if (m_refresh.isActive())
        return;
    const qint64 since = m_sinceShown.isValid() ? m_sinceShown.elapsed() : RefreshIntervalMs;
    if (since >= RefreshIntervalMs)
        refresh();
    else
        m_refresh.start(int(RefreshIntervalMs - since));
}

void TrafficStatus::resetCounters()
{
    m_counters.reset();
    refresh();
}

void TrafficStatus::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        describeLabels();
        m_resetAction->setText(traffictexts::resetCounters());
        fitFigures();
        showFigures();
    }
    if (event->type() == QEvent::FontChange)
        fitFigures();
    QWidget::changeEvent(event);
}

// What each label holds, for a screen reader, which reads it after the label's text.
void TrafficStatus::describeLabels()
{
    m_outcomeLabel->setAccessibleDescription(trafficuitexts::lastOutcomeName());
    m_countersLabel->setAccessibleDescription(trafficuitexts::countersName());
    m_timesLabel->setAccessibleDescription(trafficuitexts::responseTimesName());
}

// The figures in a face whose digits take equal room, so that a count changing leaves the words
// after it in place; the times as wide as the longest the timeout allows, so that they do not
// move the outcome beside them.
void TrafficStatus::fitFigures()
{
    const QFont figures = withTabularFigures(font());
    m_countersLabel->setFont(figures);
    m_timesLabel->setFont(figures);
    const double longest = ToolOptions::MaximumAnswerTimeoutMs;
    const QString widest = trafficuitexts::responseTimes(longest, longest, longest);
    m_timesLabel->setFixedWidth(m_timesLabel->fontMetrics().horizontalAdvance(widest) + 4);
}

void TrafficStatus::refresh()
{
    m_refresh.stop();
    m_sinceShown.start();
    showFigures();
}

void TrafficStatus::showFigures()
{
    m_outcomeLabel->setText(m_last ? trafficuitexts::lastOutcome(traffictexts::outcomeName(*m_last),
                                                                 traffictexts::outcomeHint(*m_last))
                                   : trafficuitexts::lastOutcome(QString(), QString()));
    m_outcomeLabel->setToolTip(m_outcomeLabel->text());
    m_countersLabel->setText(countersText(m_counters));
    m_timesLabel->setText(timesText(m_counters));
}
