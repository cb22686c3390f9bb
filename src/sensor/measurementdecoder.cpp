#include "measurementdecoder.h"

#include "numbers.h"

namespace {

// The answer's first word belongs in the box the start address names: start 1 is the moisture
// box, each register further on is two boxes further (the panel counts its boxes in pairs).
double boxOffset(double startAddress)
{
    const double s = numbers::floorOf(startAddress);
    return s == 0 ? 0 : 2 * (s - 1);
}

} // namespace

std::vector<DecodedWord> decodeMeasurement(const QByteArray &answer, double startAddress)
{
    std::vector<DecodedWord> words;
    if (answer.size() < 3)
        return words;
    const double offset = boxOffset(startAddress);
    const int byteCount = quint8(answer[2]);
    words.reserve(size_t(qMax(0, qMin(byteCount, int(answer.size()) - 3) / 2)));
    int j = 0;
    for (int i = 3; i <= byteCount + 1 && i + 1 < answer.size(); i += 2, ++j) {
        qint32 value = 256 * quint8(answer[i]) + quint8(answer[i + 1]);
        const double boxIndex = j + offset;
        if (boxIndex != 0 && value > 30000)
            value -= 65536;
        DecodedWord word{j, std::nullopt, QString(), quint16(value & 0xFFFF)};
        if (boxIndex >= 0 && boxIndex <= 3) {
            word.box = int(boxIndex);
            word.text = numbers::displayPattern(value, *word.box == 3 ? "#0.00" : "#00.00");
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::vector<DecodedWord> decodeMeasurement(const QByteArray &answer, const QString &startIdText)
{
    const auto start = numbers::parse(startIdText);
    return decodeMeasurement(answer, start ? *start : 0.0);
}
