// Fuzz target for the AU reader: the header and reading the samples. The
// test binary runs it over deterministic inputs; the sanitizer stage
// builds it as a libFuzzer program (docs/FUZZING.md).
#include "files/formats/ZEPAudioFileAUContent.h"
#include "fuzz/ZEPAudioFilePCMContentFuzzCheck.h"
#include "fuzz/ZEPFuzzEntry.h"

int ZEPAudioFileAUContentFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    return ZEPAudioFilePCMContentFuzzCheck<ZEPAudioFileAUContent>(data, size);
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioFileAUContentFuzzOneInput)
