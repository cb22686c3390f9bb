/*
 * Turns a classified transaction into a short name and a hint by looking both up in two constant
 * tables. One table is keyed by outcome; the other, by exception code, is consulted only when the
 * outcome is an exception. Neither lookup can fail: an unlisted code still gets a name made from
 * its number and a general hint.
 */
#include "outcometext.h"

#include "mbap.h"

#include <array>

namespace cli {
namespace {

using modbus::Outcome;

struct OutcomeWords
{
    Outcome outcome;
    const char *name;
    const char *hint;
};

// Searched by the outcome field, so the order is free except for the first entry, which wordsFor
// falls back on. The exception entry's empty hint is not used by outcomeHint, which takes that
// case from Exceptions.
constexpr std::array<OutcomeWords, 10> Words{{
    {Outcome::Normal, "normal", ""},
    {Outcome::NoAnswer, "no answer", "check the A/B wiring, the baud rate, the device address and the power"},
    {Outcome::Incomplete, "incomplete answer", "line interference or a baud rate that does not match"},
    {Outcome::WrongCrc, "CRC error", "line interference, grounding or the termination resistor"},
    {Outcome::WrongAddress, "answer from another address",
     "another device on the bus, or the address is set wrong"},
    {Outcome::WrongFunction, "answer with another function code",
     "another device on the bus, or the address is set wrong"},
    {Outcome::Exception, "exception", ""},
    {Outcome::Echo, "echo of the request", "the adapter echoes what is sent"},
    {Outcome::StrayBytes, "stray bytes around the answer", "line interference, or another device talking"},
    {Outcome::Late, "late answer", "lengthen the answer timeout (--timeout)"},
}};

struct ExceptionWords
{
    quint8 code;
    const char *name;
    const char *hint;
};

// What the standard codes mean for this sensor's requests. The last two come from a Modbus TCP
// gateway, not from the sensor: it speaks for the serial side it could not reach.
constexpr std::array<ExceptionWords, 6> Exceptions{{
    {1, "illegal function", "the sensor does not take this request"},
    {2, "illegal data address", "the sensor has no such register (check --start)"},
    {3, "illegal data value", "the sensor refused the value"},
    {4, "slave device failure", "the sensor reported an internal failure; power it off and on"},
    {modbus::GatewayPathUnavailable, "gateway path unavailable",
     "the gateway has no serial port or route for this unit: check its port settings and the unit "
     "identifiers it forwards"},
    {modbus::GatewayTargetFailed, "gateway target device failed to respond",
     "the gateway got no answer from the sensor: check the A/B wiring at the gateway, its serial rate "
     "and the sensor's address and power"},
}};

// Linear search over the ten entries. The reference points into the constant table and stays valid
// for the whole run.
const OutcomeWords &wordsFor(Outcome outcome)
{
    for (const OutcomeWords &words : Words)
        if (words.outcome == outcome)
            return words;
    // Reached only by an outcome without an entry, which would then read as "normal": a new
    // outcome needs its own row in Words.
    return Words[0];
}

// Null for a code not in the table, so both callers test the pointer before using it.
const ExceptionWords *exceptionFor(quint8 code)
{
    for (const ExceptionWords &words : Exceptions)
        if (words.code == code)
            return &words;
    return nullptr;
}

} // namespace

QString outcomeName(const modbus::Classification &result)
{
    if (result.outcome != Outcome::Exception)
        return QLatin1String(wordsFor(result.outcome).name);
    const ExceptionWords *words = exceptionFor(result.exceptionCode);
    // Two upper-case hexadecimal digits, zero-padded: code 2 gives "02" and 11 gives "0B". A
    // listed code gets its name in brackets after it, while an unlisted 7 is just "exception 07".
    const QString code = QStringLiteral("%1").arg(result.exceptionCode, 2, 16, QLatin1Char('0')).toUpper();
    return words ? QStringLiteral("exception %1 (%2)").arg(code, QLatin1String(words->name))
                 : QStringLiteral("exception %1").arg(code);
}

QString outcomeHint(const modbus::Classification &result)
{
    if (result.outcome == Outcome::Exception) {
        const ExceptionWords *words = exceptionFor(result.exceptionCode);
        return words ? QLatin1String(words->hint) : QStringLiteral("see the sensor's manual for this code");
    }
    return QLatin1String(wordsFor(result.outcome).hint);
}

} // namespace cli
