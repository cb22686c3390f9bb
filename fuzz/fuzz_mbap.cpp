// Any bytes from a Modbus TCP gateway, in pieces of any length, through the MBAP stream and the
// master over it: nothing is read past what arrived, every ADU handed out has protocol 0 and a
// length that agrees with its bytes, a broken stream keeps nothing and a sound one no more than
// one ADU begun, the RTU frame made of an ADU closes under its CRC (checked bit by bit here), and
// only an ADU under the awaited transaction identifier is taken as the answer.
#include "fuzzcheck.h"
#include "referencecrc.h"
#include "mbap.h"

#include <QByteArray>

#include <cstdint>

namespace {

constexpr qsizetype LongestAdu = 6 + 254;

quint16 wordAt(const QByteArray &bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

// What must hold of every ADU handed out, whoever cut it.
void checkAdu(const modbus::MbapAdu &adu)
{
    FUZZ_CHECK(adu.wire.size() >= modbus::MbapHeaderLength && adu.wire.size() <= LongestAdu);
    FUZZ_CHECK(wordAt(adu.wire, 0) == adu.transactionId);
    FUZZ_CHECK(wordAt(adu.wire, 2) == 0);
    FUZZ_CHECK(wordAt(adu.wire, 4) == adu.wire.size() - 6);
    // The unit identifier and the PDU, then their CRC low byte first.
    FUZZ_CHECK(adu.rtuFrame.size() == adu.wire.size() - 6 + 2);
    FUZZ_CHECK(adu.rtuFrame.left(adu.rtuFrame.size() - 2) == adu.wire.mid(6));
    const quint16 crc = referenceCrc16(adu.rtuFrame.left(adu.rtuFrame.size() - 2));
    FUZZ_CHECK(quint8(adu.rtuFrame[adu.rtuFrame.size() - 2]) == (crc & 0xFF));
    FUZZ_CHECK(quint8(adu.rtuFrame[adu.rtuFrame.size() - 1]) == (crc >> 8));
}

} // namespace

// The input: pieces, each a byte of what to do and its bytes. The low six bits of the first byte
// are the piece's length; its top bit sends a request first (a read of address and register taken
// from the piece's first bytes), the next bit restarts the master as a new connection does.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    modbus::MbapStream stream;
    modbus::MbapMaster master;
    QByteArray fed;    // what the stream has been given since it was last clear
    qsizetype cut = 0; // how much of fed has come out as ADUs
    for (size_t at = 0; at < size;) {
        const uint8_t what = data[at++];
        const size_t length = std::min<size_t>(what & 0x3F, size - at);
        const QByteArray piece(reinterpret_cast<const char *>(data + at), qsizetype(length));
        at += length;

        if (what & 0x40)
            master.restart();
        if (what & 0x80) {
            QByteArray read = QByteArray::fromHex("010300000001");
            if (!piece.isEmpty())
                read[0] = piece[0];
            const quint16 crc = referenceCrc16(read);
            read.append(char(crc & 0xFF));
            read.append(char(crc >> 8));
            const auto adu = master.request(read);
            FUZZ_CHECK(adu && master.awaited());
            FUZZ_CHECK(wordAt(*adu, 0) == *master.awaited() && wordAt(*adu, 4) == read.size() - 2);
        }
        const std::optional<quint16> awaited = master.awaited();
        bool answered = false;
        for (const modbus::MbapMaster::Arrived &arrived : master.take(piece)) {
            checkAdu(arrived.adu);
            if (arrived.answer) {
                FUZZ_CHECK(!answered && awaited && arrived.adu.transactionId == *awaited);
                answered = true;
            }
        }
        FUZZ_CHECK(!answered || !master.awaited());

        const bool wasBroken = stream.broken();
        stream.append(piece);
        fed += piece;
        while (const auto adu = stream.next()) {
            checkAdu(*adu);
            // ADUs come out in order, each the next bytes of the stream.
            FUZZ_CHECK(fed.mid(cut, adu->wire.size()) == adu->wire);
            cut += adu->wire.size();
        }
        if (stream.broken()) {
            FUZZ_CHECK(stream.pending() == 0);
        } else {
            FUZZ_CHECK(!wasBroken);
            FUZZ_CHECK(stream.pending() == fed.size() - cut);
            FUZZ_CHECK(stream.pending() < LongestAdu);
        }
    }
    return 0;
}
