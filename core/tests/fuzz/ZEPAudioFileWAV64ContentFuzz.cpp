// Fuzz target for the Wave64 reader: chunk scanning, the format chunk, the
// label and metadata chunks, and reading the samples. The test binary runs
// it over deterministic inputs; the sanitizer stage builds it as a
// libFuzzer program (docs/FUZZING.md).
#include "files/formats/ZEPAudioFileWAV64Content.h"
#include "fuzz/ZEPAudioFilePCMContentFuzzCheck.h"
#include "fuzz/ZEPFuzzEntry.h"

int ZEPAudioFileWAV64ContentFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    return ZEPAudioFilePCMContentFuzzCheck<ZEPAudioFileWAV64Content>(data, size);
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioFileWAV64ContentFuzzOneInput)
