// Fuzz target for the WAVE reader: chunk scanning, the format header, the
// label and metadata chunks, and reading the samples. The test binary runs
// it over deterministic inputs; the sanitizer stage builds it as a
// libFuzzer program (docs/FUZZING.md).
#include "files/formats/ZEPAudioFileWAVEContent.h"
#include "fuzz/ZEPAudioFilePCMContentFuzzCheck.h"
#include "fuzz/ZEPFuzzEntry.h"

int ZEPAudioFileWAVEContentFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    return ZEPAudioFilePCMContentFuzzCheck<ZEPAudioFileWAVEContent>(data, size);
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioFileWAVEContentFuzzOneInput)
