// Fuzz target for the network pipe's message reassembler. The test binary
// runs it over deterministic random inputs; the sanitizer stage builds it
// as a libFuzzer program (docs/FUZZING.md).
#include "fuzz/ZEPFuzzEntry.h"
#include "network/ZEPNetworkConnectionBudget.h"
#include "network/ZEPNetworkMessageReassembler.h"

#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Reads the stream as the entry below says; aborts where the reassembler
// goes wrong.
int reassemblerFuzzReading(const std::uint8_t *data, std::size_t size, ZEPNetworkConnectionBudget &budget)
{
    const quint32 maximum = data[0] < 0xF0 ? quint32(data[0]) * 16u : 0xFFFFFFFFu;
    const unsigned cut = data[1];
    const std::uint8_t *stream = data + 2;
    const std::size_t length = size - 2;

    ZEPNetworkMessageReassembler reassembler(maximum);
    reassembler.setBudget(&budget);
    std::size_t at = 0; // where the reassembler reads
    std::size_t expected = 0; // where the plain reading's next frame starts
    for (unsigned read = 0; at < length; ++read) {
        const ZEPNetworkMessageReassembler::Space space = reassembler.readSpace();
        if (space.length == 0)
            std::abort(); // only after TooLong, which ends the loop
        const std::size_t wanted = 1 + (cut * (read + 3)) % 97;
        const std::size_t taken = std::min({wanted, space.length, length - at});
        std::memcpy(space.bytes, stream + at, taken);
        at += taken;
        const ZEPNetworkMessageReassembler::Step step = reassembler.didRead(taken);
        if (budget.heldBytes() != reassembler.heldBytes()
            || (step == ZEPNetworkMessageReassembler::Step::Progress
                && reassembler.heldBytes() <= qint64(at - expected - 4)))
            std::abort(); // the budget holds the block, and the block more than the bytes read
        if (step == ZEPNetworkMessageReassembler::Step::Incomplete)
            continue;
        if (expected + 4 > length)
            std::abort(); // a step past the length bytes with fewer than four of them
        const quint32 announced = qFromBigEndian<quint32>(stream + expected);
        if (step == ZEPNetworkMessageReassembler::Step::TooLong) {
            if (announced <= maximum || at != expected + 4)
                std::abort();
            return 0;
        }
        if (announced > maximum)
            std::abort();
        const float progress = reassembler.progress();
        if (step == ZEPNetworkMessageReassembler::Step::Progress && !(progress >= 0.0f && progress < 1.0f))
            std::abort();
        if (step == ZEPNetworkMessageReassembler::Step::Message) {
            const QByteArray message = reassembler.takeMessage();
            if (quint32(message.size()) != announced || at != expected + 4 + announced
                || std::memcmp(message.constData(), stream + expected + 4, announced) != 0)
                std::abort();
            expected = at;
        }
    }
    return 0;
}

} // namespace

// The first byte chooses the maximum length (small ones, or every length),
// the second how the stream is cut into reads; the rest is the stream. The
// messages delivered must be exactly those a plain reading of the frames
// finds, a length above the maximum must stop the reading there, and the
// budget must hold exactly the bytes of the unfinished message.
int ZEPNetworkMessageReassemblerFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    ZEPNetworkConnectionBudget budget(qint64(1) << 40);
    const int found = reassemblerFuzzReading(data, size, budget);
    if (budget.heldBytes() != 0)
        std::abort(); // the reassembler has gone
    return found;
}

ZEP_LIBFUZZER_ENTRY(ZEPNetworkMessageReassemblerFuzzOneInput)
