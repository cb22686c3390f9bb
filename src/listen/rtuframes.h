// A frame heard on the bus from the side: the same bytes may be a request or an answer, and read
// either way they give different lengths (a read request is eight bytes, its answer carries a byte
// count). Both layouts; modbus::closesWithCrc tells whether the bytes close at one of them.
#pragma once

#include <QByteArray>
#include <optional>

namespace listening {

// The length the request at `at` gives itself by its function's layout, or none for a function
// whose request we do not know (and for an exception, which only answers). More than is here when
// the rest is still to come.
std::optional<qsizetype> requestLengthAt(const QByteArray &bytes, qsizetype at);
// The same for an answer: the byte count of the reads, eight for the writes, five for an
// exception. None for a function whose answer we do not know.
std::optional<qsizetype> answerLengthAt(const QByteArray &bytes, qsizetype at);

} // namespace listening
