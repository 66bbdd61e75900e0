// Fuzz target for the FLAC reader: libFLAC's stream and metadata decoding
// through our byte source, the comment and picture blocks, seeking and
// reading. The test binary runs it over deterministic inputs; the
// sanitizer stage builds it as a libFuzzer program (docs/FUZZING.md).
#include "files/compressed/ZEPAudioFileFLACContent.h"
#include "fuzz/ZEPAudioFileCodecFuzzCheck.h"
#include "fuzz/ZEPFuzzEntry.h"

int ZEPAudioFileFLACContentFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    return ZEPAudioFileCodecFuzzCheck<ZEPAudioFileFLACContent>(data, size);
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioFileFLACContentFuzzOneInput)
