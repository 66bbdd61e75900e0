// Fuzz target for the property-list readers (binary, XML and the text
// form, chosen by the input's signature). The test binary runs it over
// deterministic inputs; a libFuzzer build is
//   clang++ -std=c++20 -fsanitize=fuzzer,address -DZEP_LIBFUZZER -Icore/source $(pkg-config --cflags Qt6Core)
//       core/tests/fuzz/ZEPPropertyListFuzz.cpp -Lbuild/core -lZEPCore $(pkg-config --libs Qt6Core) -o plist_fuzz
#include "foundation/archives/ZEPPropertyList.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <cstdint>
#include <cstdlib>

namespace {

// What one format writes of a value reads back to a value that writes the
// same bytes again (comparing bytes, not values, lets NaN compare equal).
// XML may refuse a value: a character it cannot hold, a date beyond its
// years, references that expand past the limit as dictionaries.
bool writesBackAlike(const QVariant &value, ZEPPropertyList::Format format)
{
    ZEPErrorRef error;
    const QByteArray written = ZEPPropertyList::write(value, format, &error);
    if (written.isEmpty())
        return format == ZEPPropertyList::Format::XML && error
               && (error->code() == ZEPPropertyList::WriteInvalidError
                   || error->code() == ZEPPropertyList::TooManyObjectsError);
    return ZEPPropertyList::write(ZEPPropertyList::read(written), format) == written;
}

} // namespace

// Reads one input, whole and entry by entry (as settings are read);
// whatever reads must write as binary, and both formats must read back
// what they wrote.
int ZEPPropertyListFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<ZEPPropertyList::Reading> kept = ZEPPropertyList::readKeepingWhatFits(bytes);
        kept && ZEPPropertyList::write(kept->value, ZEPPropertyList::Format::Binary).isEmpty())
        std::abort();
    const QVariant value = ZEPPropertyList::read(bytes);
    if (!value.isValid())
        return 0;
    if (ZEPPropertyList::write(value, ZEPPropertyList::Format::Binary).isEmpty()
        || !writesBackAlike(value, ZEPPropertyList::Format::Binary)
        || !writesBackAlike(value, ZEPPropertyList::Format::XML))
        std::abort();
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPPropertyListFuzzOneInput)
