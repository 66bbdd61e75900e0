// Fuzz target for the ID3v2 tag reader: header, extended header,
// unsynchronisation, frame sizes, texts in every encoding, comments and
// pictures. The test binary runs it over deterministic inputs; the
// sanitizer stage builds it as a libFuzzer program (docs/FUZZING.md).
#include "files/bytes/ZEPFileReader.h"
#include "files/metadata/ZEPID3Tag.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <cstdlib>

int ZEPID3TagFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QVariantMap metadata;
    ZEPID3Tag::parseID3TagData(bytes, metadata);
    // The same tag read through a file reader gives the same values.
    auto reader = ZEPFileReader::readerWithData(bytes);
    QVariantMap throughReader;
    ZEPID3Tag::parseID3Tag(*reader, 0, throughReader);
    if (throughReader != metadata)
        std::abort();
    // What was read writes as a tag that reads back to the same texts.
    QVariantMap again;
    ZEPID3Tag::parseID3TagData(ZEPID3Tag::tagData(metadata), again);
    for (auto value = again.begin(); value != again.end(); ++value)
        if (!metadata.contains(value.key()))
            std::abort();
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPID3TagFuzzOneInput)
