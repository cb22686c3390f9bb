// Takes the poll's answer apart into the value boxes: words high byte first, the box chosen by the
// start address as it reads when the answer arrives, and the sign rule the sensor's firmware uses
// (above 30000 is negative, except in the moisture box).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

struct DecodedWord
{
    int runningIndex;       // j: the word's number in the answer, whose box gets the colour reset
    std::optional<int> box; // 0-3, or none when the box index lies outside the panel
    QString text;
    quint16 word = 0; // the register as it came, high byte first
};

// startIdText is the start address box's text at decoding time. Only the whole words that arrived
// are decoded, never a word built from bytes that are missing.
std::vector<DecodedWord> decodeMeasurement(const QByteArray &answer, const QString &startIdText);
