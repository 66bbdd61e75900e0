// Fuzz target for the non-keyed archive reader. The test binary runs it
// over deterministic random inputs; a libFuzzer build is
//   clang++ -std=c++20 -fPIC -fsanitize=fuzzer,address -DZEP_LIBFUZZER -Icore/source -Icore/tests $(pkg-config --cflags --libs Qt6Core)
//       core/tests/fuzz/ZEPTypedStreamFuzz.cpp core/source/platform/ZEPTypedStream.cpp -o typedstream_fuzz
#include "foundation/archives/ZEPTypedStream.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// The values of an object and of the objects inside it.
qsizetype valueCount(const ZEPTypedStream::Object &object)
{
    qsizetype count = object.values.size();
    for (const ZEPTypedStream::Value &value : object.values)
        if (const auto *inner = std::get_if<std::shared_ptr<const ZEPTypedStream::Object>>(&value))
            count += valueCount(**inner);
    return count;
}

} // namespace

// Reads one input as an archive and as an index set, and checks that
// whatever is accepted keeps the reader's limits: a class for every
// object, no more values than allowed, no run past the largest index.
int ZEPTypedStreamFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto root = ZEPTypedStream::rootObject(bytes))
        if (root->classNames.isEmpty() || valueCount(*root) > ZEPTypedStream::maximumValues)
            std::abort();
    if (const auto ranges = ZEPTypedStream::indexSetRanges(bytes))
        for (const ZEPTypedStream::Range &range : *ranges)
            if (range.length > std::numeric_limits<quint64>::max() - range.location)
                std::abort();
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPTypedStreamFuzzOneInput)
