/*
 * Works out from a closed transaction's stored fields its joined bytes, its response time and
 * whether it is a problem.
 */
#include "transaction.h"

#include <cmath>

QByteArray Transaction::received() const
{
    QByteArray bytes;
    for (const modbus::Arrival &chunk : arrivals)
        bytes += chunk.bytes;
    return bytes;
}

std::optional<double> Transaction::responseMs() const
{
    if (!classification.responseTime)
        return std::nullopt;
    // Tenths of a millisecond are rounded first, then scaled: 12345678 ns gives 123.46, rounded to
    // 123, hence 12.3.
    return std::round(double(*classification.responseTime) / 100000.0) / 10.0;
}

bool Transaction::isProblem() const
{
    if (kind == TransactionKind::LineError)
        return lineError != LineFault::Reopened;
    // Late and stray bytes are problems whatever the classifier's outcome.
    if (kind != TransactionKind::Exchange)
        return true;
    return !(outcome() == modbus::Outcome::Normal || (outcome() == modbus::Outcome::Echo && echoExpected));
}
