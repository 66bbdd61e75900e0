// Fuzz target for the Sound Designer I reader: the header with its markers
// and loops, and reading the samples. The test binary runs it over
// deterministic inputs; the sanitizer stage builds it as a libFuzzer
// program (docs/FUZZING.md).
#include "files/formats/ZEPAudioFileSFILContent.h"
#include "fuzz/ZEPAudioFilePCMContentFuzzCheck.h"
#include "fuzz/ZEPFuzzEntry.h"

int ZEPAudioFileSFILContentFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    return ZEPAudioFilePCMContentFuzzCheck<ZEPAudioFileSFILContent>(data, size);
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioFileSFILContentFuzzOneInput)
