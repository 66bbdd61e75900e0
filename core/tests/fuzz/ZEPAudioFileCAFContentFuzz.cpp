// Fuzz target for the CAF reader: chunk scanning, the stream description,
// the label and metadata chunks, and reading the samples. The test binary
// runs it over deterministic inputs; the sanitizer stage builds it as a
// libFuzzer program (docs/FUZZING.md).
#include "files/formats/ZEPAudioFileCAFContent.h"
#include "fuzz/ZEPAudioFilePCMContentFuzzCheck.h"
#include "fuzz/ZEPFuzzEntry.h"

int ZEPAudioFileCAFContentFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    return ZEPAudioFilePCMContentFuzzCheck<ZEPAudioFileCAFContent>(data, size);
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioFileCAFContentFuzzOneInput)
