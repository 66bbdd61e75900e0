// Fuzz target for the AIFF reader: chunk scanning, the common chunk, the
// label and metadata chunks, and reading the samples. The test binary runs
// it over deterministic inputs; the sanitizer stage builds it as a
// libFuzzer program (docs/FUZZING.md).
#include "files/formats/ZEPAudioFileAIFFContent.h"
#include "fuzz/ZEPAudioFilePCMContentFuzzCheck.h"
#include "fuzz/ZEPFuzzEntry.h"

int ZEPAudioFileAIFFContentFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    return ZEPAudioFilePCMContentFuzzCheck<ZEPAudioFileAIFFContent>(data, size);
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioFileAIFFContentFuzzOneInput)
