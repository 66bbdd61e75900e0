// Fuzz target for the APEv2 tag reader: the footer, the tag size, the item
// count and every item's sizes and key. The test binary runs it over
// deterministic inputs; the sanitizer stage builds it as a libFuzzer
// program (docs/FUZZING.md).
#include "files/bytes/ZEPFileReader.h"
#include "files/metadata/ZEPAPETag.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <cstdlib>

namespace {

// How much of the input a value holds: its bytes, or its text's UTF-16
// units (a decoded byte gives at most one, and a byte that is not UTF-8
// becomes U+FFFD, whose own UTF-8 form takes three); a number holds none.
qsizetype apeTagFuzzValueLength(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString().size();
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray().size();
    return 0;
}

} // namespace

int ZEPAPETagFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    auto reader = ZEPFileReader::readerWithData(bytes);
    QVariantMap metadata;
    ZEPAPETag::parseAPETag(*reader, metadata);
    // Every value read came from the input's bytes.
    for (auto value = metadata.begin(); value != metadata.end(); ++value)
        if (apeTagFuzzValueLength(*value) > qsizetype(size))
            std::abort();
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPAPETagFuzzOneInput)
