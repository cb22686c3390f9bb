// Whatever the line delivers, in whatever pieces, under every kind of request and every read
// target: nothing reads past the bytes that arrived, the receive event comes exactly when the
// threshold is reached and takes everything waiting, the monitor shows exactly those bytes, and only
// the boxes the request's kind fills change, to texts worked out here from the bytes themselves, and
// only from an answer that begins with a whole frame under a right CRC.
#include "fuzzwindow.h"
#include "registervalues.h"
#include "requeststate.h"
#include "statuslight.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <iterator>

namespace {

struct Request
{
    const char *button;
    RequestKind kind;
    qint16 target; // the read target of a register read, -1 for the others
};

const Request requests[] = {
    {"comDoOnce", RequestKind::Poll, -1},
    {"cmdREAD_0", RequestKind::RegisterRead, 0},
    {"cmdREAD_1", RequestKind::RegisterRead, 1},
    {"cmdREAD_2", RequestKind::RegisterRead, 2},
    {"cmdREAD_3", RequestKind::RegisterRead, 3},
    {"cmdREAD_4", RequestKind::RegisterRead, 4},
    {"cmdREAD_5", RequestKind::RegisterRead, 5},
    {"cmdREAD_10", RequestKind::RegisterRead, 10},
    {"cmdRead0", RequestKind::RegisterRead, registers::TargetRA},
    {"txtRead100", RequestKind::RegisterRead, registers::TargetRB},
    {"cmdVoltage", RequestKind::RegisterRead, registers::TargetVoltage},
    {"cmdSet_0", RequestKind::RegisterWrite, -1},
    {"cmdSet_1", RequestKind::RegisterWrite, -1},
    {"cmdSet_2", RequestKind::RegisterWrite, -1},
    {"cmdSet_3", RequestKind::RegisterWrite, -1},
    {"cmdSet_4", RequestKind::RegisterWrite, -1},
    {"cmdSet_5", RequestKind::RegisterWrite, -1},
    {"cmdSet_10", RequestKind::RegisterWrite, -1},
    {"cmdChangeID", RequestKind::AddressChange, -1},
    {"cmdReadAdd", RequestKind::AddressRead, -1},
};

QString boxOfTarget(qint16 target)
{
    switch (target) {
    case registers::TargetRA:
        return QStringLiteral("txtRA");
    case registers::TargetRB:
        return QStringLiteral("txtRB");
    case registers::TargetVoltage:
        return QStringLiteral("txtReadV");
    default:
        return QStringLiteral("txtsetValue_%1").arg(target);
    }
}

// value / 10^decimals, at least minIntDigits before the point, a minus sign when negative.
QString fixedPoint(qint32 value, int minIntDigits, int decimals)
{
    qint32 divisor = 1;
    for (int i = 0; i < decimals; ++i)
        divisor *= 10;
    const qint32 magnitude = value < 0 ? -value : value;
    return (value < 0 ? QStringLiteral("-") : QString()) +
           QStringLiteral("%1").arg(magnitude / divisor, minIntDigits, 10, QLatin1Char('0')) + u'.' +
           QStringLiteral("%1").arg(magnitude % divisor, decimals, 10, QLatin1Char('0'));
}

qint32 byteAt(const QByteArray &bytes, int i)
{
    return quint8(bytes.at(i));
}

// What an answer does to the boxes, by the kind of request outstanding when it arrives.
// Whether the answer begins with a whole frame whose CRC (low byte first) is right: the length its
// own header gives (a byte count for the reads, eight for the writes, five for an exception, all
// that arrived for another function), the CRC worked out bit by bit apart from the program's table.
bool beginsWithSoundFrame(const QByteArray &answer)
{
    if (answer.size() < 2)
        return false;
    const int function = byteAt(answer, 1);
    qsizetype length = answer.size();
    if (function & 0x80) {
        length = 5;
    } else if (function >= 1 && function <= 4) {
        if (answer.size() < 3)
            return false;
        length = 5 + byteAt(answer, 2);
    } else if (function == 5 || function == 6 || function == 15 || function == 16) {
        length = 8;
    }
    if (length < 4 || length > answer.size())
        return false;
    quint16 crc = 0xFFFF;
    for (qsizetype i = 0; i < length - 2; ++i) {
        crc ^= quint8(answer[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc == (byteAt(answer, int(length) - 2) | byteAt(answer, int(length) - 1) << 8);
}

// The kinds whose answer the window takes apart; the others only show it.
bool takesAnswerApart(RequestKind kind)
{
    return kind == RequestKind::Poll || kind == RequestKind::RegisterRead || kind == RequestKind::AddressRead ||
           kind == RequestKind::AddressChange;
}

void expectBoxes(QHash<QString, QString> &boxes, RequestKind kind, qint16 target, int start,
                 const QByteArray &answer)
{
    switch (kind) {
    case RequestKind::Poll: {
        if (answer.size() < 3)
            return;
        const int byteCount = byteAt(answer, 2);
        const int offset = start == 0 ? 0 : 2 * (start - 1);
        // The words the byte count announces, as far as they arrived whole.
        for (int j = 0, high = 3; high <= byteCount + 1 && high + 1 < answer.size(); ++j, high += 2) {
            qint32 value = 256 * byteAt(answer, high) + byteAt(answer, high + 1);
            const int box = j + offset;
            if (box != 0 && value > 30000)
                value -= 65536;
            if (box >= 0 && box <= 3)
                boxes[QStringLiteral("txtValue_%1").arg(box)] = fixedPoint(value, box == 3 ? 1 : 2, 2);
        }
        return;
    }
    case RequestKind::RegisterRead: {
        if (answer.size() < 5)
            return;
        const qint32 value = 256 * byteAt(answer, 3) + byteAt(answer, 4);
        QString &box = boxes[boxOfTarget(target)];
        if (target == 0)
            box = fixedPoint(value, 1, 4);
        else if (target == registers::TargetRA || target == registers::TargetRB ||
                 target == registers::TargetVoltage)
            box = fixedPoint(value, 2, 2);
        else
            box = QString::number(value);
        return;
    }
    case RequestKind::AddressRead:
    case RequestKind::AddressChange: {
        const int index = kind == RequestKind::AddressRead ? 0 : 5;
        if (answer.size() <= index)
            return;
        const QString address = QString::number(byteAt(answer, index));
        boxes[QStringLiteral("txtSetID_0")] = address;
        boxes[QStringLiteral("txtStationID")] = address;
        return;
    }
    default:
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzwindow::start(argc, argv);
    return 0;
}

// The input is a sequence of steps: a new request (which button, the start address and the register
// count it goes out with) or a piece of the answer, whose length the input chooses as well.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WindowFixture &f = fuzzwindow::fresh();
    FuzzedDataProvider in(data, size);
    RequestKind kind = f.state().kind;
    qint16 target = f.state().readTarget;
    int start = f.text(QStringLiteral("txtStartID")).toInt();
    QByteArray waiting; // arrived since the last event or request

    while (in.remaining_bytes() > 0) {
        const uint8_t step = in.ConsumeIntegral<uint8_t>();
        if (step < 48) {
            const Request &request = requests[step % std::size(requests)];
            start = in.ConsumeIntegralInRange<int>(-2, 6);
            f.type(QStringLiteral("txtStartID"), QString::number(start));
            f.type(QStringLiteral("txtDataLength"), QString::number(in.ConsumeIntegralInRange<int>(1, 7)));
            const qsizetype sent = f.serial.written.size();
            const qsizetype told = f.messages.shown.size();
            f.click(QString::fromLatin1(request.button));
            if (f.serial.written.size() == sent) {
                // An address answer can leave a box the address change refuses; it says so.
                FUZZ_CHECK(f.messages.shown.size() == told + 1);
                continue;
            }
            FUZZ_CHECK(f.serial.written.size() == sent + 1);
            FUZZ_CHECK(f.state().kind == request.kind);
            kind = request.kind;
            if (request.target >= 0) {
                FUZZ_CHECK(f.state().readTarget == request.target);
                target = request.target;
            }
            waiting.clear();
            continue;
        }

        const std::string piece = in.ConsumeBytesAsString(step % 24);
        const QByteArray bytes(piece.data(), qsizetype(piece.size()));
        QHash<QString, QString> boxes = fuzzwindow::boxTexts(f);
        const qint32 events = f.state().eventCount;
        const int threshold = f.serial.expected();
        const Light light = f.light();
        waiting += bytes;
        f.serial.receive(bytes);
        if (!bytes.isEmpty() && threshold > 0 && waiting.size() >= threshold) {
            FUZZ_CHECK(f.state().eventCount == events + 1);
            FUZZ_CHECK(f.text(QStringLiteral("txtState")) == fuzzwindow::answerHex(waiting));
            // A damaged answer is shown and counted, but nothing is taken from it and the light
            // stays as the send left it.
            if (takesAnswerApart(kind) && !beginsWithSoundFrame(waiting)) {
                FUZZ_CHECK(f.light() == light);
            } else {
                FUZZ_CHECK(f.light() == Light::Connected);
                expectBoxes(boxes, kind, target, start, waiting);
            }
            waiting.clear();
        } else {
            FUZZ_CHECK(f.state().eventCount == events);
        }
        FUZZ_CHECK(fuzzwindow::boxTexts(f) == boxes);
    }
    // What an event left behind, or a request did not discard, would head the next event's
    // txtState and fail above; what is still waiting at the end is exactly the unanswered rest.
    FUZZ_CHECK(f.serial.takeArrived() == waiting);
    return 0;
}
