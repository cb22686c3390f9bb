// What a frame on the line means for this sensor, in the words of the 说明 column: which
// registers a request reads or writes, the moisture and temperature an answer carries, an address
// change, an exception code.
#pragma once

#include <QByteArray>
#include <QString>

namespace framedescriber {

// Empty for a frame too short to read or of a function the sensor does not know.
QString describeRequest(const QByteArray &request);
// answer is a whole frame (the classifier's answer); request is what it answers.
QString describeAnswer(const QByteArray &answer, const QByteArray &request);

} // namespace framedescriber
