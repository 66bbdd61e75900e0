// Fuzz target for the property-list readers (binary, XML and the text
// form, chosen by the input's signature). The test binary runs it over
// deterministic inputs; a libFuzzer build is
//   clang++ -std=c++20 -fsanitize=fuzzer,address -DZEP_LIBFUZZER -Icore/source $(pkg-config --cflags Qt6Core)
//       core/tests/fuzz/ZEPPropertyListFuzz.cpp -Lbuild/core -lZEPCore $(pkg-config --libs Qt6Core) -o plist_fuzz
#include "foundation/ZEPPropertyList.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <cstdint>
#include <cstdlib>

// Reads one input; whatever reads must write as binary and read back.
int ZEPPropertyListFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QVariant value = ZEPPropertyList::read(bytes);
    if (!value.isValid())
        return 0;
    const QByteArray written = ZEPPropertyList::write(value, ZEPPropertyList::Format::Binary);
    if (written.isEmpty() || !ZEPPropertyList::read(written).isValid())
        std::abort();
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPPropertyListFuzzOneInput)
