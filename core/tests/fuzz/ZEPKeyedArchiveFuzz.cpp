// Fuzz target for keyed archives. The test binary runs it over
// deterministic inputs; a libFuzzer build is
//   clang++ -std=c++20 -fsanitize=fuzzer,address -DZEP_LIBFUZZER -Icore/source $(pkg-config --cflags Qt6Core)
//       core/tests/fuzz/ZEPKeyedArchiveFuzz.cpp -Lbuild/core -lZEPCore $(pkg-config --libs Qt6Core) -o archive_fuzz
#include "foundation/archives/ZEPKeyedArchive.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <cstdint>

// Unarchives one input and archives what it held again (shared objects
// expand on the way back): both are bounded, so neither may crash or hang.
int ZEPKeyedArchiveFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<QVariantMap> top = ZEPKeyedArchive::unarchiveTopObjects(bytes))
        (void)ZEPKeyedArchive::archiveTopObjects(*top); // writing back what was read must not crash
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPKeyedArchiveFuzzOneInput)
