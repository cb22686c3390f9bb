#include "trafficstatus.h"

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

QLabel *statusLabel(const QString &objectName, const QString &accessibleName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setAccessibleName(accessibleName);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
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
    m_countersLabel = statusLabel(QStringLiteral("trafficCounters"), trafficuitexts::countersName(), this);
    m_timesLabel = statusLabel(QStringLiteral("responseTimes"), trafficuitexts::responseTimesName(), this);

    m_resetAction = new QAction(traffictexts::resetCounters(), this);
    m_resetAction->setObjectName(QStringLiteral("resetCountersAction"));
    connect(m_resetAction, &QAction::triggered, this, &TrafficStatus::resetCounters);
    m_reset = new QToolButton(this);
    m_reset->setObjectName(QStringLiteral("resetCounters"));
    m_reset->setDefaultAction(m_resetAction);
    m_reset->setAutoRaise(true);

    // Two lines under the fixed-width client area: the outcome with its hint and the times above,
    // the counters, which grow with a long loop, below on their own.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setVerticalSpacing(0);
    layout->addWidget(m_outcomeLabel, 0, 0);
    layout->addWidget(m_timesLabel, 0, 1, Qt::AlignRight);
    layout->addWidget(m_countersLabel, 1, 0, 1, 2);
    layout->addWidget(m_reset, 0, 2, 2, 1, Qt::AlignVCenter);
    layout->setColumnStretch(0, 1);
    // The window keeps its width; a hint longer than the room is cut, and read whole as a tip.
    m_outcomeLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_refresh.setSingleShot(true);
    m_refresh.setInterval(RefreshIntervalMs);
    connect(&m_refresh, &QTimer::timeout, this, &TrafficStatus::refresh);
    refresh();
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
        refresh();
    }
    QWidget::changeEvent(event);
}

void TrafficStatus::scheduleRefresh()
{
    if (!m_refresh.isActive())
        m_refresh.start();
}

void TrafficStatus::refresh()
{
    m_refresh.stop();
    m_outcomeLabel->setText(m_last ? trafficuitexts::lastOutcome(traffictexts::outcomeName(*m_last),
                                                                 traffictexts::outcomeHint(*m_last))
                                   : trafficuitexts::lastOutcome(QString(), QString()));
    m_outcomeLabel->setToolTip(m_outcomeLabel->text());
    m_countersLabel->setText(countersText(m_counters));
    m_timesLabel->setText(timesText(m_counters));
}
