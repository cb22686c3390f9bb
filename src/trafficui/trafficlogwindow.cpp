/*
 * Shows the traffic log in a table and lets the operator filter, copy and save it. Rows pass from
 * the model through the problems-only filter to the view, so a row number in the view is not one
 * in the model. m_follow ties the scrolling together: the scroll bar's movements set it, and
 * inserted rows or a change of filter act on it. Saving goes through the dialogs for a path, then
 * to the model, and a failure goes to the message sink.
 */
#include "trafficlogwindow.h"

#include "captions.h"
#include "framedescriber.h"
#include "messages.h"
#include "trafficdialogs.h"
#include "trafficlogmodel.h"
#include "trafficrow.h"
#include "traffictexts.h"
#include "trafficuitexts.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

using Column = traffictexts::Column;

// The widest text each column shows in the language in force: a poll and its answer, the longest
// outcome name, the longest time.
QStringList widestTexts(Column column)
{
    const QByteArray poll = QByteArray::fromHex("010300000002C40B");
    const QByteArray answer = QByteArray::fromHex("01030409290A282ED9");
    switch (column) {
    case Column::Time:
        return {QStringLiteral("00:00:00.000")};
    case Column::Direction:
        return {traffictexts::sentDirection(), traffictexts::receivedDirection()};
    case Column::Bytes:
        // The 9-byte answer is padded to 11 bytes, so the column has room for frames a little
        // longer than the sample.
        return {trafficrowtext::hex(answer + QByteArray(2, '\0'))};
    case Column::Result: {
        QStringList names;
        // Relies on the outcomes being numbered without gaps from Normal to Late; one placed after
        // Late would not be measured.
        for (int outcome = int(modbus::Outcome::Normal); outcome <= int(modbus::Outcome::Late); ++outcome)
            names << traffictexts::outcomeName(modbus::Outcome(outcome), 0x0B);
        return names;
    }
    case Column::Description:
        // A register write and its echo carry the most figures: a 4-digit register, a 5-digit value.
        // An echo's row says where the fix is.
        return {framedescriber::describeRequest(poll), framedescriber::describeAnswer(answer, poll),
                traffictexts::writeRequest(247, 0xFFFF, 65535),
                traffictexts::writeConfirmed(247, 0xFFFF, 65535),
                traffictexts::outcomeHint(modbus::Outcome::Echo)};
    case Column::Duration:
        return {QStringLiteral("10000.0")};
    }
    // For a column without samples, fitColumns() falls back on the width of its title.
    return {};
}

} // namespace

// The model and the dialogs are used for as long as the window lives and so must outlive it. The
// parent is optional and decides the screen and the starting position.
TrafficLogWindow::TrafficLogWindow(TrafficLogModel &model, MessageSink &messages,
                                   TrafficDialogs *dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window), m_model(model), m_messages(messages), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("trafficLogWindow"));
    setWindowTitle(trafficuitexts::trafficLogTitle());

    m_filter = new ProblemsOnlyFilter(this);
    m_filter->setSourceModel(&m_model);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("trafficTable"));
    m_view->setModel(m_filter);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->setAlternatingRowColors(true);
    // Rows told apart by their shading, as in a list.
    m_view->setShowGrid(false);
    m_view->verticalHeader()->hide();
    // Fixed row heights spare the view from measuring ten thousand rows.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    // The model has to be set by now, since the widths belong to the columns it brings.
    fitColumns();
    m_view->horizontalHeader()->setStretchLastSection(true);

    m_problemsOnly = new QCheckBox(this);
    captions::setCaption(m_problemsOnly, trafficuitexts::problemsOnly());
    m_problemsOnly->setObjectName(QStringLiteral("problemsOnly"));
    connect(m_problemsOnly, &QCheckBox::toggled, this, &TrafficLogWindow::setProblemsOnly);
    auto *copy = new QPushButton(this);
    captions::setCaption(copy, trafficuitexts::copyRows());
    copy->setObjectName(QStringLiteral("copyRows"));
    connect(copy, &QPushButton::clicked, this, &TrafficLogWindow::copySelectedRows);
    auto *save = new QPushButton(this);
    captions::setCaption(save, trafficuitexts::saveLogAs());
    save->setObjectName(QStringLiteral("saveLog"));
    connect(save, &QPushButton::clicked, this, &TrafficLogWindow::saveAs);
    auto *copyShortcut = new QAction(this);
    copyShortcut->setShortcut(QKeySequence::Copy);
    // The action belongs to the table, so the copy key works while the focus is in the table or a
    // child of it.
    copyShortcut->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copyShortcut, &QAction::triggered, this, &TrafficLogWindow::copySelectedRows);
    m_view->addAction(copyShortcut);

    m_dropped = new QLabel(this);
    m_dropped->setObjectName(QStringLiteral("droppedRows"));
    m_dropped->setTextFormat(Qt::PlainText);
    m_dropped->setAccessibleName(trafficuitexts::droppedRowsName());

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_problemsOnly);
    bar->addStretch(1);
    bar->addWidget(copy);
    bar->addWidget(save);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_dropped);
    layout->addWidget(m_view, 1);

    connect(&m_model, &TrafficLogModel::droppedCountChanged, this, &TrafficLogWindow::showDropped);
    // The signal reports changes only, so rows dropped before the window was made are shown by
    // this call.
    showDropped(m_model.droppedCount());
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TrafficLogWindow::rememberWhetherAtEnd);
    // Connected to the filter, whose rows are those the view shows, and after setModel(), so the
    // view's own slots have taken in the new rows before it scrolls.
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, &TrafficLogWindow::followIfAtEnd);

    int width = 0;
    for (int column = 0; column < m_filter->columnCount(); ++column)
        width += m_view->columnWidth(column);
    // Over the tool window and whole on its screen: where the screen is narrower than the columns,
    // they scroll, the time first in view.
    // Its frame is taken to be as wide as the tool window's.
    const QRect screen = (parent ? parent->screen() : this->screen())->availableGeometry();
    const QSize frame = parent ? parent->frameGeometry().size() - parent->size() : QSize();
    // Columns 1000 pixels wide ask for 1040; a 1024-pixel screen with a 16-pixel frame leaves
    // 1008, and the smaller one is used.
    resize(qMin(width + 40, screen.width() - frame.width()), qMin(480, screen.height() - frame.height()));
    if (parent) {
        // The rectangle includes the frame because move() places a window by its frame's corner.
        QRect place(QPoint(0, 0), size() + frame);
        place.moveCenter(parent->frameGeometry().center());
        // QRect::right() is the last pixel inside, hence the 1: on a screen from 0 to 1919 a
        // window 1000 wide may start at 920 at most. qBound() needs the upper limit not to fall
        // below the lower one, which is why the size is cut to the screen first.
        place.moveLeft(qBound(screen.left(), place.left(), screen.right() + 1 - place.width()));
        place.moveTop(qBound(screen.top(), place.top(), screen.bottom() + 1 - place.height()));
        move(place.topLeft());
    }
    m_view->scrollToBottom();
}

void TrafficLogWindow::fitColumns()
{
    const QFontMetrics cells = m_view->fontMetrics();
    const QFontMetrics titles = m_view->horizontalHeader()->fontMetrics();
    // Room for the cell's margins and, in the titles, the sort indicator's space.
    constexpr int Padding = 24;
    for (int column = 0; column < m_filter->columnCount(); ++column) {
        // The title and the cells are measured each in its own font and the widest wins: a title
        // of 60 pixels with texts of 75 and 80 gives a column of 104.
        int width = titles.horizontalAdvance(traffictexts::columnTitle(Column(column)));
        for (const QString &text : widestTexts(Column(column)))
            width = qMax(width, cells.horizontalAdvance(text));
        m_view->setColumnWidth(column, width + Padding);
    }
}

void TrafficLogWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The title and the dropped-rows text were set directly, not through captions, so each is
        // set again here. The columns are fitted last, because the sample texts change their
        // lengths with the language.
        setWindowTitle(trafficuitexts::trafficLogTitle());
        captions::retranslate(this);
        showDropped(m_model.droppedCount());
        m_model.retranslate();
        fitColumns();
    }
    QWidget::changeEvent(event);
}

void TrafficLogWindow::rememberWhetherAtEnd()
{
    // Runs when the bar's value changes, not when its maximum does. At 100 of 100 the view
    // follows; five new rows raise the maximum to 105 but leave the value, so m_follow is still
    // true when followIfAtEnd() scrolls to the new end. A log that fits the view has 0 of 0 and
    // follows too.
    const QScrollBar *bar = m_view->verticalScrollBar();
    m_follow = bar->value() >= bar->maximum();
}

void TrafficLogWindow::followIfAtEnd()
{
    if (m_follow)
        m_view->scrollToBottom();
}

void TrafficLogWindow::showDropped(qint64 dropped)
{
    m_dropped->setText(dropped > 0 ? traffictexts::droppedRows(dropped, m_model.capacity()) : QString());
    // Hidden at zero, so the label takes no room in the layout until rows have been dropped.
    m_dropped->setVisible(dropped > 0);
}

void TrafficLogWindow::setProblemsOnly(bool on)
{
    // Keeps the box in step when this is called from code. A changed state emits toggled() and
    // enters this slot once more, where setChecked() finds nothing to change and the recursion
    // ends.
    m_problemsOnly->setChecked(on);
    m_filter->setProblemsOnly(on);
    if (m_follow)
        m_view->scrollToBottom();
}

void TrafficLogWindow::copySelectedRows()
{
    // The model wants its own row numbers in log order, while the selection gives filter rows in
    // no promised order: 7, 3, 5 is copied as 3, 5, 7. With nothing selected the clipboard keeps
    // what it had.
    QList<int> rows;
    const QModelIndexList selected = m_view->selectionModel()->selectedRows();
    for (const QModelIndex &index : selected)
        rows << m_filter->mapToSource(index).row();
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_model.rowsAsText(rows));
}

void TrafficLogWindow::saveAs()
{
    // The path is asked for before the flush, so cancelling touches nothing and rows that came in
    // while the dialog was open are saved as well.
    const QString path = m_dialogs->saveCsvPath(this, trafficuitexts::saveLogDialogTitle(), inDocuments(QStringLiteral("kt-traffic-log.csv")));
    if (path.isEmpty())
        return;
    // Rows still waiting for the next batch belong in the file too.
    m_model.flush();
    QString reason;
    // Only a failure is reported, with the path and the reason the model filled in.
    if (!m_model.saveCsv(path, &reason))
        m_messages.show(trafficuitexts::logNotSaved(path, reason));
}
