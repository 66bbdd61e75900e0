// Fuzz target for the M4A reader: FFmpeg's mp4 demuxer over our byte
// source (atoms, the packet table, the edit list, the tags), the packet
// table's checks and the AAC and Apple Lossless decoders. The test binary
// runs it over deterministic inputs; the sanitizer stage builds it as a
// libFuzzer program (docs/FUZZING.md).
#include "files/compressed/ZEPAudioFileM4AContent.h"
#include "fuzz/ZEPAudioFileCodecFuzzCheck.h"
#include "fuzz/ZEPFuzzEntry.h"

int ZEPAudioFileM4AContentFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    return ZEPAudioFileCodecFuzzCheck<ZEPAudioFileM4AContent>(data, size);
}

ZEP_LIBFUZZER_ENTRY(ZEPAudioFileM4AContentFuzzOneInput)
