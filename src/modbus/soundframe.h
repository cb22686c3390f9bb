// Where a Modbus RTU frame ends by its own header, and whether a frame is whole with a right CRC.
// The classifier looks for such a frame anywhere among what arrived; the window takes an answer
// apart only when one begins it.
#pragma once

#include <QByteArray>
#include <optional>

namespace modbus {

// The length the frame at `at` gives itself, by the layouts Modbus gives its functions: the bit and
// register reads carry a byte count, the single and multiple writes echo eight bytes, an exception
// has five. An unknown function runs to the end of what arrived, but never past the 256 bytes a
// Modbus RTU frame can hold, so that looking for a frame at every position costs a bounded amount.
qsizetype frameLengthAt(const QByteArray &bytes, qsizetype at);

// The length of the frame at `at` when it is whole and its CRC (sent low byte first) is right.
std::optional<qsizetype> soundFrameAt(const QByteArray &bytes, qsizetype at);

// Whether the length bytes from `at` are all here and close under a right CRC (sent low byte first),
// whatever length the frame's header gives (a listener reads the same bytes as a request and as an
// answer, at two lengths).
bool closesWithCrc(const QByteArray &bytes, qsizetype at, qsizetype length);

} // namespace modbus
