/*
 * Polls the sensor once or on a timer and shows the measured values with two counters. A button or
 * a timer tick leads to poll(), which checks the texts of the link view and gives the sender a
 * request of kind Poll; the answer returns through the branch set in attach() and showMeasurement
 * spreads its words over the value boxes. The loop runs on m_loopTimer, and the poll counter's
 * label is itself the store of the count. attach() must run before any poll or loop, since both go
 * through m_context.
 */
#include "observationpanel.h"

#include "controls.h"
#include "fonts.h"
#include "linkview.h"
#include "measurementdecoder.h"
#include "messages.h"
#include "numbers.h"
#include "operatortexts.h"
#include "receivehandler.h"
#include "sender.h"
#include "statuslight.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {
constexpr char Context[] = "ObservationPanel";
} // namespace

ObservationPanel::ObservationPanel(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("Frame2"));
    captions::setCaption(this, {Context, QT_TRANSLATE_NOOP("ObservationPanel", "观察窗")});
    setGeometry(twips(120, 960, 6375, 4695));
    buildStatusRow();
    buildValuePanel();

    const ControlRow pollRows[] = {
        {ControlKind::Label, "Label8_4", QT_TRANSLATE_NOOP("ObservationPanel", "定时时长(ms)"), 960, 3360, 1215, 255},
        {ControlKind::Box, "txtTimerSet", "1000", 2400, 3360, 615, 270},
        {ControlKind::Button, "comDoOnce", QT_TRANSLATE_NOOP("ObservationPanel", "单次"), 600, 3840, 1440, 600},
        {ControlKind::Button, "cmdOneM", QT_TRANSLATE_NOOP("ObservationPanel", "循环"), 2520, 3840, 1560, 600},
        {ControlKind::Button, "cmdStopOnce", QT_TRANSLATE_NOOP("ObservationPanel", "停止"), 4560, 3840, 1320, 600},
    };
    // The indexes follow the order of pollRows, and the casts are unchecked.
    const auto made = makeControls(this, pollRows, Context);
    m_periodBox = static_cast<QLineEdit *>(made[1]);
    m_singlePollButton = static_cast<QPushButton *>(made[2]);
    m_loopButton = static_cast<QPushButton *>(made[3]);
    m_stopButton = static_cast<QPushButton *>(made[4]);
    static_cast<QLabel *>(made[0])->setBuddy(m_periodBox);
    for (QPushButton *button : {m_singlePollButton, m_loopButton, m_stopButton})
        button->setFont(songTiFont(14.25, true));

    // No interval until a loop is started, so it never ticks on its own.
    m_loopTimer = new QTimer(this);
    m_loopTimer->setObjectName(QStringLiteral("Timer2"));
}

void ObservationPanel::buildStatusRow()
{
    QGroupBox *frame6 = makeFrame(this, QStringLiteral("Frame6"),
                                  {Context, QT_TRANSLATE_NOOP("ObservationPanel", "运行状态指示")},
                                  twips(120, 240, 5895, 615));
    m_light = new StatusLight(frame6);
    m_light->setObjectName(QStringLiteral("Picture2"));
    m_light->setGeometry(twips(120, 240, 900, 255));
    const struct
    {
        ControlRow control;
        const char *toolTip;
    } counters[] = {
        {{ControlKind::Value, "lblErrCounter", "0", 1200, 240, 855, 255}, QT_TRANSLATE_NOOP("ObservationPanel", "误码率")},
        {{ControlKind::Value, "lblCounter", "0", 2280, 240, 735, 255}, QT_TRANSLATE_NOOP("ObservationPanel", "测试统计")},
    };
    // The struct of counters has no name, so the lambda takes its argument as auto.
    const auto makeCounter = [frame6](const auto &counter) {
        auto *label = static_cast<QLabel *>(makeControl(frame6, counter.control, Context));
        captions::setToolTip(label, {Context, counter.toolTip});
        return label;
    };
    m_eventCounter = makeCounter(counters[0]);
    // Made between the counters, as it stands, and drawn over the first one's last column of pixels.
    new LineWidget(frame6, QStringLiteral("Line1_0"), QPoint(2160, 240), QPoint(2040, 480));
    m_pollCounter = makeCounter(counters[1]);
}

void ObservationPanel::buildValuePanel()
{
    // Stays hidden until the first poll, loop start or loop stop, each of which calls
    // showValuePanel.
    m_pictureShow = new QWidget(this);
    m_pictureShow->setObjectName(QStringLiteral("PictureShow"));
    m_pictureShow->setGeometry(twips(120, 960, 5895, 2055));
    m_pictureShow->setAutoFillBackground(true);
    m_pictureShow->setVisible(false);

    struct ValueCaption
    {
        int index;
        const char *text; // the units are the same in every language
        bool red;
        QRect place;
        int box; // the value box it names, -1 for none
    };
    // The first number only goes into the object name; the last one links a caption to its value
    // box. Each box from 0 to 3 must be named by a row, or its entry in names stays null and the
    // setBuddy call below dereferences it. The picture box is 2055 high and clips its children, so
    // the captions at 3240 and 3960, like value boxes 2 and 3, exist but lie out of sight.
    const ValueCaption valueCaptions[] = {
        {2, QT_TRANSLATE_NOOP("ObservationPanel", "水  分"), false, twips(480, 360, 1455, 495), 0},
        {0, "%", true, twips(4560, 360, 495, 375), -1},
        {1, QT_TRANSLATE_NOOP("ObservationPanel", "温  度"), false, twips(480, 1200, 1335, 495), 1},
        {3, "℃", true, twips(4560, 1200, 495, 495), -1},
        {5, QT_TRANSLATE_NOOP("ObservationPanel", "水分量程缩放系数"), false, twips(240, 3240, 3015, 495), 2},
        {7, QT_TRANSLATE_NOOP("ObservationPanel", "气     压"), false, twips(240, 3960, 2535, 735), 3},
        {10, "", true, twips(5400, 2880, 495, 495), -1},
        // Outside the picture box on purpose: an empty unit caption the layout always kept out of sight.
        {4, "", true, twips(6240, 6000, 495, 495), -1},
    };
    QLabel *names[4] = {};
    for (const ValueCaption &c : valueCaptions) {
        QLabel *label = makeLabel(m_pictureShow, QStringLiteral("lblDanWei_%1").arg(c.index),
                                  Caption{Context, c.text}, c.place);
        if (c.box >= 0)
            names[c.box] = label;
        label->setWordWrap(false);
        label->setFont(titlingFont(18));
        label->setAttribute(Qt::WA_TranslucentBackground);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, c.red ? hintRed() : QColor(Qt::black));
        label->setPalette(palette);
    }
    const QRect valuePlaces[4] = {twips(2520, 360, 1935, 420), twips(2520, 1200, 1935, 420),
                                  twips(3240, 3240, 1935, 420), twips(1800, 3840, 2895, 780)};
    // The position in m_valueBoxes is the number that captions and decoded words use to refer to a
    // box.
    for (int i = 0; i < 4; ++i) {
        m_valueBoxes[i] = makeBox(m_pictureShow, QStringLiteral("txtValue_%1").arg(i), QStringLiteral("0"),
                                valuePlaces[i], true);
        m_valueBoxes[i]->setFont(songTiFont(15));
        names[i]->setBuddy(m_valueBoxes[i]);
    }
}

void ObservationPanel::attach(PanelContext &link, ReceiveHandler &receive)
{
    // Every button and the timer are connected only here, so a second call would make each click
    // and tick act twice.
    m_context = &link;
    receive.setBranch(RequestKind::Poll, [this](const QByteArray &answer) { showMeasurement(answer); });
    connect(m_singlePollButton, &QPushButton::clicked, this, &ObservationPanel::poll);
    connect(m_loopButton, &QPushButton::clicked, this, &ObservationPanel::startLoop);
    connect(m_stopButton, &QPushButton::clicked, this, &ObservationPanel::stopLoop);
    connect(m_loopTimer, &QTimer::timeout, this, &ObservationPanel::tick);
}

void ObservationPanel::showValuePanel()
{
    m_pictureShow->setVisible(true);
}

void ObservationPanel::showEventCount(qint32 count)
{
    // Display only: the count itself is kept in the context's state, and whoever changes it there
    // has to call this as well.
    m_eventCounter->setText(QString::number(count));
}

bool ObservationPanel::pollInputsValid()
{
    const LinkView &view = m_context->view;
    // Each check holds a function rather than a message, so a text is built only when its check
    // fails. The order decides which message the operator sees, because the first failure ends the
    // loop.
    const struct
    {
        QString text;
        OperatorMessage (*refused)();
    } checks[] = {
        {view.stationIdText(), texts::stationRefused},
        {view.funIdText(), texts::functionRefused},
        {view.dataLengthText(), texts::dataLengthRefused},
        {view.startIdText(), texts::startRefused},
    };
    for (const auto &check : checks) {
        if (!numbers::parse(check.text)) {
            m_context->messages.show(check.refused());
            return false;
        }
    }
    // The parse can be dereferenced without a test because the loop above has already returned if
    // this text is not a number.
    const double count = numbers::floorOf(*numbers::parse(view.dataLengthText()));
    // The limits apply to the floored count, so 7.9 passes as 7 and 0.5 is refused as 0.
    if (count > 7 || count < 1) {
        m_context->messages.show(texts::dataLengthRange());
        return false;
    }
    return true;
}

void ObservationPanel::poll()
{
    // Comes before the check, so the values appear even when the poll is refused.
    showValuePanel();
    if (!pollInputsValid())
        return;
    const LinkView &view = m_context->view;
    // Start and count each go out as two bytes, high byte first, with the high one fixed at 0:
    // start 2 and count 3 give 0, 2, 0, 3. The start was only checked to be a number, so one that
    // wholeByte cannot give as a byte is sent as 0.
    m_context->sender.checkedSend(RequestKind::Poll, {0, numbers::wholeByte(view.startIdText()).value_or(0), 0,
                                                numbers::wholeByte(view.dataLengthText()).value_or(0)});
}

void ObservationPanel::showMeasurement(const QByteArray &answer)
{
    for (const DecodedWord &word : decodeMeasurement(answer, m_context->view.startIdText())) {
        // Tests whether the word has a box at all, not the box number, so box 0 is filled too.
        if (word.box)
            m_valueBoxes[*word.box]->setText(word.text);
        // The running index is separate from the box and serves only to turn text black; the limit
        // of 3 keeps it within the four value boxes.
        if (word.runningIndex <= 3) {
            QPalette palette = m_valueBoxes[word.runningIndex]->palette();
            palette.setColor(QPalette::Text, Qt::black);
            m_valueBoxes[word.runningIndex]->setPalette(palette);
        }
    }
}

void ObservationPanel::startLoop()
{
    showValuePanel();
    // Both counters restart even when the period is then refused.
    m_pollCounter->setText(QStringLiteral("1"));
    // The stored count and its label are set together, so the next event carries on from 1.
    m_context->state.eventCount = 1;
    showEventCount(1);
    const auto period = numbers::parse(m_periodBox->text());
    // A refused period returns without stopping the timer, so a loop already running goes on at
    // its old interval.
    if (!period) {
        m_context->messages.show(texts::periodRefused());
        return;
    }
    const double whole = numbers::floorOf(*period);
    // The range is checked on the floored period but the timer gets the rounded one: 49.9 is
    // refused as 49, while 101.5 passes as 101 and starts at 102 ms.
    if (whole < 50 || whole > 60000) {
        m_context->messages.show(texts::periodRange());
        return;
    }
    // Starting a timer that is already running restarts it with the new interval, so two loops
    // cannot overlap.
    m_loopTimer->start(int(numbers::roundHalfEven(*period)));
}

void ObservationPanel::startLoopAt(const QString &period)
{
    // The period goes through the box, so it meets the same checks as a typed one and the operator
    // sees it.
    m_periodBox->setText(period);
    startLoop();
}

void ObservationPanel::stopLoop()
{
    showValuePanel();
    // The counters keep their last values; only startLoop sets them back.
    m_loopTimer->stop();
}

void ObservationPanel::tick()
{
    // A message box opened by this tick's poll runs its own event loop; further ticks wait for it
    // to close instead of stacking boxes on top of each other.
    if (m_inTick)
        return;
    m_inTick = true;
    LinkView &view = m_context->view;
    // An unreadable data length is replaced here, or poll() would open a refusal at every tick. A
    // number outside 1 to 7 is not replaced and is still refused.
    if (!numbers::parse(view.dataLengthText()))
        view.setDataLengthText(QStringLiteral("1"));
    // The test precedes the increment, so 65536 is still shown for one tick; the next sets 0 and,
    // with the port ready, counts on to 1.
    if (numbers::parse(m_pollCounter->text()).value_or(0) > 65535)
        m_pollCounter->setText(QStringLiteral("0"));
    // While the port is not ready, nothing is counted or sent, but the timer keeps running and
    // polling resumes by itself.
    if (m_context->state.portReady) {
        const double count = numbers::parse(m_pollCounter->text()).value_or(0);
        // The loop starts from a label of 1, so its first tick shows 2. The count rises before the
        // poll and so includes polls that are then refused; the single poll button does not change
        // it.
        m_pollCounter->setText(numbers::plainDigits(count + 1));
        poll();
    }
    // A return added above this line must clear the flag too, or every later tick would be
    // dropped.
    m_inTick = false;
}
