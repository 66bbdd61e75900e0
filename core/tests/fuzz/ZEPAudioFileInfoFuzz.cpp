// Fuzz target for the audio file info's header parsers (Wave64, WAVE, AIFF,
// Sound Designer I, AU, FLAC, Ogg Vorbis and CAF headers) over bytes in
// memory.
// The test binary runs it over deterministic inputs; the sanitizer stage
// builds it as a libFuzzer program (docs/FUZZING.md).
#include "files/bytes/ZEPFileReader.h"
#include "files/formats/ZEPAudioFileInfo.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <cmath>
#include <cstdlib>

int ZEPAudioFileInfoFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    auto reader = ZEPFileReader::readerWithData(bytes);
    const auto info = ZEPAudioFileInfo::infoWithReader(*reader);
    if (info && (info->fileSize() != size || !std::isfinite(info->length())))
        std::abort();
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioFileInfoFuzzOneInput)
