// Fuzz target for the iXML reader: the document (through the bounded XML
// parser), sync points, take types and the broadcast-wave copy. The test
// binary runs it over deterministic inputs; the sanitizer stage builds it
// as a libFuzzer program (docs/FUZZING.md).
#include "files/formats/ZEPAudioFileWAVEContent.h"
#include "files/metadata/ZEPIXMLMetadata.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <cstdlib>

int ZEPIXMLMetadataFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    ZEPAudioFileWAVEContent content;
    content.setSampleRate(48000);
    ZEPIXMLMetadata::parseIXMLData(content, bytes);
    // Each label stands for a sync point of the document: at least 12
    // bytes of it ("<SYNC_POINT>").
    if (quint64(content.labels().size()) * 12 > size)
        std::abort();
    // What was read writes again.
    (void)ZEPIXMLMetadata::ixmlDocument(content);
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPIXMLMetadataFuzzOneInput)
