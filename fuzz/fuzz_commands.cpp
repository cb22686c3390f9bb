// Any texts in every box, then the buttons in any order, with the port open, closed or refusing
// writes: a click writes at most one frame and tells the operator at most one thing, never both;
// every frame is 8 bytes closed by a correct CRC-16/MODBUS (worked out here, not by the program)
// and carries what the boxes say (register values and read offsets worked out here as well); a click
// the operator was not told about on a writable port sends.
#include "fuzzwindow.h"
#include "numbers.h"

#include <QTimer>

#include <array>
#include <cmath>
#include <fuzzer/FuzzedDataProvider.h>
#include <iterator>
#include <optional>

namespace {

const char *const boxNames[] = {
    "txtStationID",  "txtFunID",      "txtStartID",    "txtDataLength", "txtTimerSet",   "txtsetValue_0",
    "txtsetValue_1", "txtsetValue_2", "txtsetValue_3", "txtsetValue_4", "txtsetValue_5", "txtsetValue_10",
    "txtSetID_0",    "txtSetID_1",    "TXTRH",         "txtRL",         "txtRA",         "txtRB",
};

enum class Action { Poll, Read, Write, ChangeAddress, ReadAddress, Compute, Reset, Stop, Loop };

struct Button
{
    const char *name;
    Action action;
    int row;    // the row of a write, the target of a read
    int offset; // a read's register from the start address
};

const Button buttons[] = {
    {"comDoOnce", Action::Poll, 0, 0},
    {"cmdREAD_0", Action::Read, 0, 2},
    {"cmdREAD_1", Action::Read, 1, 3},
    {"cmdREAD_2", Action::Read, 2, 4},
    {"cmdREAD_3", Action::Read, 3, 5},
    {"cmdREAD_4", Action::Read, 4, 6},
    {"cmdREAD_5", Action::Read, 5, 7},
    {"cmdREAD_10", Action::Read, 10, 12},
    {"cmdRead0", Action::Read, 7, 8},
    {"txtRead100", Action::Read, 8, 8},
    {"cmdVoltage", Action::Read, 9, 9},
    {"cmdSet_0", Action::Write, 0, 0},
    {"cmdSet_1", Action::Write, 1, 0},
    {"cmdSet_2", Action::Write, 2, 0},
    {"cmdSet_3", Action::Write, 3, 0},
    {"cmdSet_4", Action::Write, 4, 0},
    {"cmdSet_5", Action::Write, 5, 0},
    {"cmdSet_10", Action::Write, 10, 0},
    {"cmdChangeID", Action::ChangeAddress, 0, 0},
    {"cmdReadAdd", Action::ReadAddress, 0, 0},
    {"cmdCatalute", Action::Compute, 0, 0},
    {"Command1", Action::Reset, 0, 0},
    {"cmdStopOnce", Action::Stop, 0, 0},
    // Started and stopped at once: its checks run, it never ticks.
    {"cmdOneM", Action::Loop, 0, 0},
};

enum class Port { Open, Closed, RefusingWrites };

// CRC-16/MODBUS by table (reflected 0x8005, start 0xFFFF), apart from the program's bitwise one.
quint16 modbusCrc(const QByteArray &bytes)
{
    static const std::array<quint16, 256> table = [] {
        std::array<quint16, 256> t{};
        for (unsigned n = 0; n < 256; ++n) {
            unsigned c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
            t[n] = quint16(c);
        }
        return t;
    }();
    quint16 crc = 0xFFFF;
    for (const char b : bytes)
        crc = quint16((crc >> 8) ^ table[(crc ^ quint8(b)) & 0xFF]);
    return crc;
}

// The register value a write of row sends for text, worked out here from the rule itself: single
// precision throughout, row 0 scaled by 10000, negatives as two's complement, rounded half to even
// by the C library's default rounding. Nothing when the write must be refused.
std::optional<int> writtenValue(int row, const QString &text)
{
    const auto typed = numbers::parse(text);
    if (!typed)
        return std::nullopt;
    float v = float(*typed);
    if (v > 65535.0f || v < -65535.0f)
        return std::nullopt;
    if (row == 0)
        v *= 10000.0f;
    if (v < 0.0f)
        v += 65536.0f;
    const float n = std::nearbyint(v);
    if (n < 0.0f || n > 65535.0f)
        return std::nullopt;
    return int(n);
}

bool sends(Action action)
{
    return action == Action::Poll || action == Action::Read || action == Action::Write ||
           action == Action::ChangeAddress || action == Action::ReadAddress;
}

bool checkedSend(Action action)
{
    return action == Action::Poll || action == Action::Read;
}

// The six leading bytes the boxes call for, or nothing when the click should be refused.
std::optional<std::array<int, 6>> expectedHead(const Button &button, const QHash<QString, QString> &box)
{
    const auto station = numbers::wholeByte(box[QStringLiteral("txtStationID")]);
    const int function = numbers::roundedByte(box[QStringLiteral("txtFunID")]).value_or(0);
    switch (button.action) {
    case Action::Poll: {
        for (const char *name : {"txtStationID", "txtFunID", "txtDataLength", "txtStartID"}) {
            if (!numbers::parse(box[QLatin1String(name)]))
                return std::nullopt;
        }
        const double count = std::floor(*numbers::parse(box[QStringLiteral("txtDataLength")]));
        if (count < 1 || count > 7)
            return std::nullopt;
        return std::array<int, 6>{station.value_or(0),
                                  function,
                                  0,
                                  numbers::wholeByte(box[QStringLiteral("txtStartID")]).value_or(0),
                                  0,
                                  int(count)};
    }
    case Action::Read: {
        int reg = 0;
        if (const auto start = numbers::parse(box[QStringLiteral("txtStartID")])) {
            const double whole = std::floor(*start + button.offset);
            if (whole >= 0 && whole <= 255)
                reg = int(whole);
        }
        return std::array<int, 6>{station.value_or(0), function, 0, reg, 0, 1};
    }
    case Action::Write: {
        const QString name = QStringLiteral("txtsetValue_%1").arg(button.row);
        const auto value = writtenValue(button.row, box[name]);
        if (!value || !station)
            return std::nullopt;
        const int reg = 0x0A00 + 2 * button.row;
        return std::array<int, 6>{*station, 6, reg >> 8, reg & 0xFF, *value >> 8, *value & 0xFF};
    }
    case Action::ChangeAddress: {
        const auto oldTyped = numbers::parse(box[QStringLiteral("txtSetID_0")]);
        const auto newTyped = numbers::parse(box[QStringLiteral("txtSetID_1")]);
        if (!oldTyped || !newTyped)
            return std::nullopt;
        const double oldAddress = std::floor(*oldTyped), newAddress = std::floor(*newTyped);
        if (!(oldAddress >= 1 && oldAddress <= 255 && newAddress >= 1 && newAddress <= 35))
            return std::nullopt;
        return std::array<int, 6>{int(oldAddress), 6, 0x0B, 0, 0, int(newAddress)};
    }
    case Action::ReadAddress:
        return std::array<int, 6>{250, 3, 0, 0, 0, 1};
    default:
        return std::nullopt;
    }
}

void checkFrame(const QByteArray &frame, const std::array<int, 6> &head)
{
    FUZZ_CHECK(frame.size() == 8);
    for (int i = 0; i < 6; ++i)
        FUZZ_CHECK(quint8(frame.at(i)) == head[size_t(i)]);
    const quint16 crc = modbusCrc(frame.left(6));
    FUZZ_CHECK(quint8(frame.at(6)) == (crc & 0xFF));
    FUZZ_CHECK(quint8(frame.at(7)) == (crc >> 8));
}

void click(WindowFixture &f, const Button &button, Port port)
{
    const QHash<QString, QString> before = fuzzwindow::boxTexts(f);
    const qsizetype sent = f.serial.written.size();
    const qsizetype told = f.messages.shown.size();
    f.click(QString::fromLatin1(button.name));
    QTimer *timer = f.find<QTimer>(QStringLiteral("Timer2"));
    if (button.action == Action::Loop) {
        // Accepted periods run at the period rounded half to even; the rest are refused.
        const auto period = numbers::parse(before[QStringLiteral("txtTimerSet")]);
        const bool accepted = period && std::floor(*period) >= 50 && std::floor(*period) <= 60000;
        FUZZ_CHECK(timer->isActive() == accepted);
        if (accepted)
            FUZZ_CHECK(timer->interval() == int(std::nearbyint(*period)));
        f.click(QStringLiteral("cmdStopOnce"));
    }
    FUZZ_CHECK(!timer->isActive());

    const qsizetype frames = f.serial.written.size() - sent;
    const qsizetype messages = f.messages.shown.size() - told;
    FUZZ_CHECK(frames <= 1);
    FUZZ_CHECK(messages <= 1);
    FUZZ_CHECK(frames == 0 || messages == 0);
    if (!sends(button.action)) {
        FUZZ_CHECK(frames == 0);
        return;
    }

    const auto head = expectedHead(button, before);
    if (!head) {
        FUZZ_CHECK(frames == 0 && messages == 1);
        return;
    }
    // The closed-port message belongs to the checked sends, which then write and show nothing.
    FUZZ_CHECK(messages == (checkedSend(button.action) && port == Port::Closed ? 1 : 0));
    FUZZ_CHECK(frames == (port == Port::Open ? 1 : 0));
    if (messages)
        return;
    const QString shown = f.text(QStringLiteral("txtCommand"));
    const QByteArray shownFrame = QByteArray::fromHex(shown.toLatin1());
    FUZZ_CHECK(shown == fuzzwindow::requestHex(shownFrame));
    checkFrame(shownFrame, *head);
    // Checked sends carry the function box's code, whatever it is; the others read (3) or write (6).
    if (!checkedSend(button.action))
        FUZZ_CHECK(shownFrame.at(1) == 3 || shownFrame.at(1) == 6);
    if (frames)
        FUZZ_CHECK(f.serial.written.last() == shownFrame);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzwindow::start(argc, argv);
    return 0;
}

// The input: the port's state, a text for every box, then steps that click a button or retype a box.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WindowFixture &f = fuzzwindow::fresh();
    FuzzedDataProvider in(data, size);
    const Port port = in.PickValueInArray({Port::Open, Port::Closed, Port::RefusingWrites});
    if (port == Port::Closed)
        f.serial.close();
    f.serial.refuseWrites = port == Port::RefusingWrites;
    for (const char *name : boxNames)
        f.type(QLatin1String(name), QString::fromStdString(in.ConsumeRandomLengthString(24)));

    while (in.remaining_bytes() > 0) {
        const size_t step =
            in.ConsumeIntegralInRange<size_t>(0, std::size(buttons) + std::size(boxNames) - 1);
        if (step < std::size(buttons)) {
            click(f, buttons[step], port);
        } else {
            const char *name = boxNames[step - std::size(buttons)];
            f.type(QLatin1String(name), QString::fromStdString(in.ConsumeRandomLengthString(24)));
        }
    }
    return 0;
}
