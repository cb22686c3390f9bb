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

// startAddress is the register the request started at; a fraction counts by its whole part, rounded
// down. Only the whole words that arrived are decoded, never a word built from bytes that are missing.
std::vector<DecodedWord> decodeMeasurement(const QByteArray &answer, double startAddress);
// The same with the start address box's text at decoding time, read by the number rule; a box that
// holds no number counts as start 0.
std::vector<DecodedWord> decodeMeasurement(const QByteArray &answer, const QString &startIdText);
