// Fuzz target for the VOX reader: any bytes are samples. The test binary
// runs it over deterministic inputs; the sanitizer stage builds it as a
// libFuzzer program (docs/FUZZING.md).
#include "files/formats/ZEPAudioFileVOXContent.h"
#include "fuzz/ZEPAudioFilePCMContentFuzzCheck.h"
#include "fuzz/ZEPFuzzEntry.h"

int ZEPAudioFileVOXContentFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    return ZEPAudioFilePCMContentFuzzCheck<ZEPAudioFileVOXContent>(data, size);
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioFileVOXContentFuzzOneInput)
